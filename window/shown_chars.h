#pragma once
// Text from workflows, devices and catalogue files as a window shows it, whatever its toolkit:
// those texts are bytes, one byte to one character (Latin-1), with every control character
// (C0, DEL and C1) shown as "?", as the terminal front end shows them; such a character from a
// device or a catalogue would otherwise move, hide or garble what a label or a box shows.

#include <string>
#include <string_view>

namespace window {

// Whether byte `c` is a control character.
bool IsControlByte(unsigned char c);

// `text` as UTF-16. With `lineBreak`, "\r\n" and "\n" become it (a box's lines); without, they
// are control characters like any other (one line).
std::u16string ShownChars(std::string_view text, std::u16string_view lineBreak = {});

}  // namespace window
