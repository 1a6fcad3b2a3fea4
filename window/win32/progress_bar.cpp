#include "window/win32/progress_bar.h"

#include <commctrl.h>

#include "window/win32/wide_text.h"

namespace window::win32 {

void ShowOnBar(HWND bar, ToolTips& tips, const ProgressView& view) {
  if (bar == nullptr) return;
  // A busy bar runs by itself (the marquee); a measured one shows its share.
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(bar, GWL_STYLE));
  const DWORD wanted = view.busy ? (style | PBS_MARQUEE) : (style & ~static_cast<DWORD>(PBS_MARQUEE));
  if (wanted != style) SetWindowLongPtrW(bar, GWL_STYLE, static_cast<LONG_PTR>(wanted));
  SendMessageW(bar, PBM_SETMARQUEE, view.busy ? TRUE : FALSE, 0);
  if (!view.busy) {
    SendMessageW(bar, PBM_SETRANGE32, 0, view.maximum);
    SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(view.value), 0);
  }
  tips.Set(bar, FromUtf8(view.text));
  ShowWindow(bar, view.shown ? SW_SHOW : SW_HIDE);
}

}  // namespace window::win32
