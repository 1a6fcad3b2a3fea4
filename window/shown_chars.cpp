#include "window/shown_chars.h"

namespace window {

bool IsControlByte(unsigned char c) {
  return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F);
}

std::u16string ShownChars(std::string_view text, std::u16string_view lineBreak) {
  std::u16string shown;
  shown.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!lineBreak.empty() && (c == '\r' || c == '\n')) {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      shown += lineBreak;
    } else if (IsControlByte(c)) {
      shown += u'?';
    } else {
      shown += static_cast<char16_t>(c);  // Latin-1: the byte is the code point
    }
  }
  return shown;
}

}  // namespace window
