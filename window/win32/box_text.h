#pragma once
// The informative text of a message box, fitted to the screen. The box wraps its lines at
// blanks, but a word wider than the box may be (a long file name) would widen the box past
// the screen: such a word loses its middle.

#include <string>

#include "window/text_fit.h"

namespace window::win32 {

// FitWords in the system's message box font, at half the width of the screen's work area.
std::wstring FitBoxWords(const std::wstring& text);

}  // namespace window::win32
