#pragma once
// Texts fitted to a width, for windows whose toolkit does not do it for them (the Windows
// dialog's status lines and log): the width of a text is whatever the caller's font says.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace window {

// How wide `text` is drawn, in pixels.
using TextWidth = std::function<int(std::wstring_view text)>;

// The ellipsis put where a text lost its middle.
inline constexpr wchar_t kEllipsis = L'\u2026';

// `text` as it fits `maxWidth`: itself when it fits, else its start and its end with an
// ellipsis between (the start keeps the odd character), as many characters as fit. A
// surrogate pair is never split. Only the ellipsis when not even one character fits.
std::wstring ElideMiddle(const std::wstring& text, int maxWidth, const TextWidth& width);

// `text` with every word (between blanks, tabs and line breaks) no wider than `maxWidth`: a
// wider one loses its middle (ElideMiddle), so both its start and its end, where a file name
// holds its version, stay in sight. Everything else stays as it is.
std::wstring FitWords(const std::wstring& text, int maxWidth, const TextWidth& width);

// A line that starts with `indent` broken into rows of at most `maxWidth`, at blanks where it
// can and inside a word only when the word alone is too wide; every row starts with `indent`,
// so a wrapped line goes on under its own first character. The rows hold the line's words in
// order with single blanks between them.
std::vector<std::wstring> WrapUnderIndent(const std::wstring& line, const std::wstring& indent, int maxWidth,
                                          const TextWidth& width);

}  // namespace window
