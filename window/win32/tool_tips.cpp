#include "window/win32/tool_tips.h"

#include <commctrl.h>

#include <vector>

namespace window::win32 {

namespace {

TTTOOLINFOW ToolOf(HWND owner, HWND control) {
  TTTOOLINFOW tool{};
  tool.cbSize = TTTOOLINFOW_V2_SIZE;  // the size every version of the controls takes
  tool.hwnd = owner;
  tool.uId = reinterpret_cast<UINT_PTR>(control);
  return tool;
}

}  // namespace

ToolTips::~ToolTips() {
  if (m_tips != nullptr) DestroyWindow(m_tips);
}

bool ToolTips::Attach(HWND owner) {
  m_owner = owner;
  m_tips = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                           CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr,
                           nullptr, nullptr);
  if (m_tips == nullptr) return false;
  // Long texts wrap at half the screen's width, and their line breaks are kept.
  SendMessageW(m_tips, TTM_SETMAXTIPWIDTH, 0, GetSystemMetrics(SM_CXSCREEN) / 2);
  return true;
}

void ToolTips::Add(HWND control) {
  if (m_tips == nullptr || control == nullptr) return;
  TTTOOLINFOW tool = ToolOf(m_owner, control);
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.lpszText = const_cast<wchar_t*>(L"");
  SendMessageW(m_tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void ToolTips::Set(HWND control, const std::wstring& text) {
  if (m_tips == nullptr || control == nullptr) return;
  std::wstring copy = text;
  TTTOOLINFOW tool = ToolOf(m_owner, control);
  tool.lpszText = copy.data();
  SendMessageW(m_tips, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

std::wstring ToolTips::Get(HWND control) const {
  if (m_tips == nullptr || control == nullptr) return {};
  std::vector<wchar_t> buffer(4096, L'\0');
  TTTOOLINFOW tool = ToolOf(m_owner, control);
  tool.lpszText = buffer.data();
  SendMessageW(m_tips, TTM_GETTEXTW, buffer.size(), reinterpret_cast<LPARAM>(&tool));
  return buffer.data();
}

}  // namespace window::win32
