#pragma once
// The Windows dialog's progress bar showing a ProgressView: a marquee while busy, the share
// otherwise, hidden when nothing is under way. A Windows progress bar draws no text of its own:
// the view's text is the bar's tooltip.

#include <windows.h>

#include "window/progress_state.h"
#include "window/win32/tool_tips.h"

namespace window::win32 {

// `bar`: a progress bar control, given a tip in `tips`.
void ShowOnBar(HWND bar, ToolTips& tips, const ProgressView& view);

}  // namespace window::win32
