#include "window/win32/log_edit.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <iterator>
#include <utility>

#include "window/text_fit.h"
#include "window/win32/text_measure.h"

namespace window::win32 {

namespace {

constexpr UINT_PTR kSubclassId = 1;
constexpr UINT kCopy = 1;
constexpr UINT kSelectAll = 2;

}  // namespace

void LogEdit::Attach(HWND edit, int saveCommand, ToolTips& tips) {
  m_edit = edit;
  m_saveCommand = saveCommand;
  m_tips = &tips;
  if (m_edit == nullptr) return;
  tips.Add(m_edit);
  // The log is the loader's record: read, selected, copied, not edited; and as long as it grows.
  SendMessageW(m_edit, EM_SETREADONLY, TRUE, 0);
  SendMessageW(m_edit, EM_SETLIMITTEXT, 0, 0);
  SetWindowSubclass(m_edit, &LogEdit::EditProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
}

std::wstring LogEdit::Rows(const std::wstring& line, const std::wstring& indent) const {
  if (m_edit == nullptr || indent.empty() || line.compare(0, indent.size(), indent) != 0) return line;
  RECT format{};
  SendMessageW(m_edit, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
  // One pixel to spare, so the edit never finds a row of ours a hair too wide and wraps it again.
  const int width = static_cast<int>(format.right - format.left) - 1;
  if (width <= 0) return line;
  const TextMeasure measure(m_edit);
  std::wstring rows;
  for (const std::wstring& row :
       WrapUnderIndent(line, indent, width, [&](std::wstring_view t) { return measure(t); })) {
    if (!rows.empty()) rows += L"\r\n";
    rows += row;
  }
  return rows;
}

void LogEdit::Append(const std::wstring& line, const std::wstring& indent, std::wstring time) {
  m_log += line;
  m_log += L"\r\n";
  if (m_edit == nullptr) return;
  if (time.empty()) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    wchar_t text[16] = {};
    wsprintfW(text, L"%02u:%02u:%02u", now.wHour, now.wMinute, now.wSecond);
    time = text;
  }
  // Added at the end, whatever is selected, and scrolled down to the newest line.
  const auto end = static_cast<WPARAM>(GetWindowTextLengthW(m_edit));
  m_lines.push_back({static_cast<std::size_t>(end), std::move(time)});
  SendMessageW(m_edit, EM_SETSEL, end, static_cast<LPARAM>(end));
  const std::wstring shown = Rows(line, indent) + L"\r\n";
  SendMessageW(m_edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(shown.c_str()));
  SendMessageW(m_edit, EM_SCROLLCARET, 0, 0);
}

std::wstring LogEdit::TimeAt(POINT point) const {
  if (m_edit == nullptr || m_lines.empty() || point.y < 0) return {};
  // The row under the point: rows are as high as a line of the edit's font.
  RECT format{};
  SendMessageW(m_edit, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
  TEXTMETRICW metrics{};
  {
    HDC dc = GetDC(m_edit);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(m_edit, WM_GETFONT, 0, 0)));
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(m_edit, dc);
  }
  if (metrics.tmHeight <= 0 || point.y < format.top) return {};
  const auto first = SendMessageW(m_edit, EM_GETFIRSTVISIBLELINE, 0, 0);
  const auto row = first + (point.y - format.top) / metrics.tmHeight;
  // The last row is the empty one after the last line break: no line there.
  if (row >= SendMessageW(m_edit, EM_GETLINECOUNT, 0, 0) - 1) return {};
  const auto at = SendMessageW(m_edit, EM_LINEINDEX, static_cast<WPARAM>(row), 0);
  if (at < 0) return {};
  // The log line the row belongs to: the last that began at or before it.
  const auto after = std::upper_bound(m_lines.begin(), m_lines.end(), static_cast<std::size_t>(at),
                                      [](std::size_t pos, const Line& line) { return pos < line.start; });
  return after == m_lines.begin() ? std::wstring() : std::prev(after)->time;
}

void LogEdit::ShowTimeAt(POINT point) {
  if (m_tips == nullptr) return;
  std::wstring time = TimeAt(point);
  if (time == m_tipShown) return;
  m_tipShown = time;
  m_tips->Set(m_edit, time);
}

LRESULT CALLBACK LogEdit::EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR /*id*/,
                                   DWORD_PTR self) {
  if (message == WM_CONTEXTMENU) {
    reinterpret_cast<LogEdit*>(self)->ShowMenu(lParam);
    return 0;
  }
  if (message == WM_MOUSEMOVE)
    reinterpret_cast<LogEdit*>(self)->ShowTimeAt({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
  if (message == WM_NCDESTROY) RemoveWindowSubclass(hwnd, &LogEdit::EditProc, kSubclassId);
  return DefSubclassProc(hwnd, message, wParam, lParam);
}

void LogEdit::ShowMenu(LPARAM where) {
  POINT at{GET_X_LPARAM(where), GET_Y_LPARAM(where)};
  if (where == -1) {  // from the keyboard: at the control's top left corner
    at = {0, 0};
    ClientToScreen(m_edit, &at);
  }
  DWORD start = 0;
  DWORD end = 0;
  SendMessageW(m_edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  HMENU menu = CreatePopupMenu();
  if (menu == nullptr) return;
  AppendMenuW(menu, MF_STRING | (start != end ? 0u : MF_GRAYED), kCopy, L"&Copy");
  AppendMenuW(menu, MF_STRING, kSelectAll, L"Select &All");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(m_saveCommand), L"Save Log...");
  const UINT chosen = static_cast<UINT>(
      TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, at.x, at.y, 0, m_edit, nullptr));
  DestroyMenu(menu);
  if (chosen == kCopy) {
    SendMessageW(m_edit, WM_COPY, 0, 0);
  } else if (chosen == kSelectAll) {
    SendMessageW(m_edit, EM_SETSEL, 0, -1);
  } else if (chosen == static_cast<UINT>(m_saveCommand)) {
    PostMessageW(GetParent(m_edit), WM_COMMAND, MAKEWPARAM(m_saveCommand, 0), 0);
  }
}

}  // namespace window::win32
