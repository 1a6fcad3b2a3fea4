#include "window/win32/wide_text.h"

#include <windows.h>

#include <climits>

#include "window/shown_chars.h"

namespace window::win32 {

std::wstring FromUtf8(std::string_view text) {
  if (text.empty() || text.size() > INT_MAX) return {};
  const int size = static_cast<int>(text.size());
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  if (n <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), n);
  return wide;
}

std::string ToUtf8(std::wstring_view text) {
  if (text.empty() || text.size() > INT_MAX) return {};
  const int size = static_cast<int>(text.size());
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string narrow(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), n, nullptr, nullptr);
  return narrow;
}

namespace {

std::wstring Wide(const std::u16string& text) {
  return {text.begin(), text.end()};
}

}  // namespace

std::wstring ShownLine(std::string_view text) {
  return Wide(ShownChars(text));
}

std::wstring ShownLines(std::string_view text) {
  return Wide(ShownChars(text, u"\r\n"));
}

}  // namespace window::win32
