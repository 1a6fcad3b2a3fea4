#include "window/win32/status_lines.h"

#include "window/text_fit.h"
#include "window/win32/text_measure.h"

namespace window::win32 {

namespace {

// Room left free at both ends of a line, inside its sunken edge. Pixels.
constexpr int kMargin = 2;

}  // namespace

StatusLines::~StatusLines() {
  if (m_back != nullptr) DeleteObject(m_back);
}

void StatusLines::Attach(HWND dialog, const std::vector<int>& ids, COLORREF back, ToolTips& tips) {
  m_back = CreateSolidBrush(back);
  m_tips = &tips;
  for (const int id : ids) {
    Line line;
    line.control = GetDlgItem(dialog, id);
    m_lines.push_back(line);
    tips.Add(line.control);
  }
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
  m_tips->Set(line.control, ToolTip(static_cast<std::size_t>(&line - m_lines.data())));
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
