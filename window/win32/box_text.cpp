#include "window/win32/box_text.h"

#include <windows.h>

namespace window::win32 {

std::wstring FitBoxWords(const std::wstring& text) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  RECT work{};
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0) == FALSE ||
      SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0) == FALSE)
    return text;
  HFONT font = CreateFontIndirectW(&metrics.lfMessageFont);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = font != nullptr && dc != nullptr ? SelectObject(dc, font) : nullptr;
  const auto width = [dc](std::wstring_view word) {
    SIZE size{};
    GetTextExtentPoint32W(dc, word.data(), static_cast<int>(word.size()), &size);
    return static_cast<int>(size.cx);
  };
  const std::wstring fitted =
      dc == nullptr ? text : FitWords(text, static_cast<int>(work.right - work.left) / 2, width);
  if (old != nullptr) SelectObject(dc, old);
  if (dc != nullptr) DeleteDC(dc);
  if (font != nullptr) DeleteObject(font);
  return fitted;
}

}  // namespace window::win32
