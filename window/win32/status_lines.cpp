#include "window/win32/status_lines.h"

#include <commctrl.h>

#include "window/text_fit.h"
#include "window/win32/text_measure.h"

namespace window::win32 {

namespace {

// Room left free at both ends of a line, inside its sunken edge. Pixels.
constexpr int kMargin = 2;

}  // namespace

StatusLines::~StatusLines() {
  if (m_tips != nullptr) DestroyWindow(m_tips);
  if (m_back != nullptr) DeleteObject(m_back);
}

void StatusLines::Attach(HWND dialog, const std::vector<int>& ids, COLORREF back) {
  m_dialog = dialog;
  m_back = CreateSolidBrush(back);
  m_tips = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                           CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, dialog, nullptr,
                           nullptr, nullptr);
  for (const int id : ids) {
    Line line;
    line.control = GetDlgItem(dialog, id);
    m_lines.push_back(line);
    if (m_tips == nullptr || line.control == nullptr) continue;
    TTTOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;  // the size every version of the controls takes
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = dialog;
    tool.uId = reinterpret_cast<UINT_PTR>(line.control);
    tool.lpszText = const_cast<wchar_t*>(L"");
    SendMessageW(m_tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }
  // The whole text of a long line, at the width of the screen's half.
  if (m_tips != nullptr) SendMessageW(m_tips, TTM_SETMAXTIPWIDTH, 0, GetSystemMetrics(SM_CXSCREEN) / 2);
}

int StatusLines::TextWidth(const Line& line) const {
  RECT rect{};
  GetClientRect(line.control, &rect);
  return static_cast<int>(rect.right - rect.left) - 2 * kMargin;
}

void StatusLines::Show(std::size_t index, const std::wstring& text) {
  if (index >= m_lines.size() || m_lines[index].control == nullptr) return;
  Line& line = m_lines[index];
  line.text = text;
  SetWindowTextW(line.control, text.c_str());
  InvalidateRect(line.control, nullptr, TRUE);
  UpdateToolTip(line);
}

std::wstring StatusLines::ShownText(std::size_t index) const {
  if (index >= m_lines.size() || m_lines[index].control == nullptr) return {};
  const Line& line = m_lines[index];
  const TextMeasure measure(line.control);
  return ElideMiddle(line.text, TextWidth(line), [&](std::wstring_view t) { return measure(t); });
}

std::wstring StatusLines::ToolTip(std::size_t index) const {
  if (index >= m_lines.size()) return {};
  return ShownText(index) == m_lines[index].text ? std::wstring() : m_lines[index].text;
}

void StatusLines::UpdateToolTip(const Line& line) {
  if (m_tips == nullptr) return;
  const auto index = static_cast<std::size_t>(&line - m_lines.data());
  std::wstring tip = ToolTip(index);
  TTTOOLINFOW tool{};
  tool.cbSize = TTTOOLINFOW_V2_SIZE;
  tool.hwnd = m_dialog;
  tool.uId = reinterpret_cast<UINT_PTR>(line.control);
  tool.lpszText = tip.data();  // an empty tip is never shown
  SendMessageW(m_tips, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

bool StatusLines::Draw(const DRAWITEMSTRUCT& item) {
  for (std::size_t i = 0; i < m_lines.size(); ++i) {
    if (m_lines[i].control != item.hwndItem) continue;
    RECT rect = item.rcItem;
    FillRect(item.hDC, &rect, m_back);
    const std::wstring shown = ShownText(i);
    if (auto* font = reinterpret_cast<HFONT>(SendMessageW(item.hwndItem, WM_GETFONT, 0, 0)))
      SelectObject(item.hDC, font);
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC, RGB(0, 0, 0));
    InflateRect(&rect, -kMargin, 0);
    DrawTextW(item.hDC, shown.c_str(), static_cast<int>(shown.size()), &rect,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    return true;
  }
  return false;
}

}  // namespace window::win32
