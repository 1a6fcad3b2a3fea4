#pragma once
// The dialog's status lines (port, device, main): each a static control the dialog draws
// itself, centred on the pale yellow of the status lines. A text too wide for its line loses its
// middle ("Device: VORnet Amp…Version: V1.80"), and its tooltip is then the whole text; the
// control's own text is always the whole text, as a screen reader or an automation tool reads
// it. Used on the dialog's thread only.

#include <windows.h>

#include <string>
#include <vector>

#include "window/win32/tool_tips.h"

namespace window::win32 {

class StatusLines {
 public:
  StatusLines() = default;
  ~StatusLines();
  StatusLines(const StatusLines&) = delete;
  StatusLines& operator=(const StatusLines&) = delete;

  // The dialog and its status controls (made owner-drawn, with SS_NOTIFY), in order; `back`
  // is the colour behind their texts; `tips` shows their tooltips (alive as long as this).
  void Attach(HWND dialog, const std::vector<int>& ids, COLORREF back, ToolTips& tips);

  // Shows `text` on line `index` (an index into the ids given to Attach).
  void Show(std::size_t index, const std::wstring& text);
  // The dialog's WM_DRAWITEM for one of the lines: true when it was one of them.
  bool Draw(const DRAWITEMSTRUCT& item);

  // What line `index` draws now, and its tooltip (empty when the whole text is in sight).
  std::wstring ShownText(std::size_t index) const;
  std::wstring ToolTip(std::size_t index) const;

 private:
  struct Line {
    HWND control = nullptr;
    std::wstring text;
  };
  int TextWidth(const Line& line) const;
  void UpdateToolTip(const Line& line);

  ToolTips* m_tips = nullptr;
  HBRUSH m_back = nullptr;
  std::vector<Line> m_lines;
};

}  // namespace window::win32
