#include "window/shown_text.h"

#include "window/shown_chars.h"

namespace window {

QString ShownLine(std::string_view text) {
  return QString::fromStdU16String(ShownChars(text));
}

QString ShownLines(std::string_view text) {
  return QString::fromStdU16String(ShownChars(text, u"\n"));
}

}  // namespace window
