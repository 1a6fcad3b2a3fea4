#pragma once
// The width of texts as a control draws them: its font on its device context, held for the
// measuring object's life.

#include <windows.h>

#include <string_view>

namespace window::win32 {

class TextMeasure {
 public:
  explicit TextMeasure(HWND control) : m_control(control), m_dc(GetDC(control)) {
    if (auto* font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)))
      m_old = SelectObject(m_dc, font);
  }
  ~TextMeasure() {
    if (m_old != nullptr) SelectObject(m_dc, m_old);
    ReleaseDC(m_control, m_dc);
  }
  TextMeasure(const TextMeasure&) = delete;
  TextMeasure& operator=(const TextMeasure&) = delete;

  int operator()(std::wstring_view text) const {
    SIZE size{};
    GetTextExtentPoint32W(m_dc, text.data(), static_cast<int>(text.size()), &size);
    return static_cast<int>(size.cx);
  }

 private:
  HWND m_control;
  HDC m_dc;
  HGDIOBJ m_old = nullptr;
};

}  // namespace window::win32
