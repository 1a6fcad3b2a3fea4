#pragma once
// The dialog's information log, a read-only multi-line edit: lines added at the end and
// scrolled into sight, detail lines wrapped under their own first character (the edit would
// wrap them back to its left edge), and a context menu of its own with Copy, Select All and the
// window's "Save Log...". The tooltip of a line gives the time of day it was added. The log as
// the loader keeps it (every line whole, "\r\n" after each) is apart from what the edit
// shows. Used on the dialog's thread only.

#include <windows.h>

#include <string>
#include <vector>

#include "window/win32/tool_tips.h"

namespace window::win32 {

class LogEdit {
 public:
  // `edit`: the log control; `saveCommand`: the command id its menu's "Save Log..." sends to
  // the dialog; `tips` shows the lines' times (alive as long as this).
  void Attach(HWND edit, int saveCommand, ToolTips& tips);

  // Adds a line, added at `time` ("HH:MM:SS", now when empty); a detail line (starting with
  // `indent`) goes on under its first character.
  void Append(const std::wstring& line, const std::wstring& indent, std::wstring time = {});
  const std::wstring& log() const { return m_log; }

  // The time of the log line at `point` (the edit's client coordinates), empty where there is
  // no line; and the tooltip made to show it.
  std::wstring TimeAt(POINT point) const;
  void ShowTimeAt(POINT point);

  // The rows `line` takes in the edit: one, or a detail line wrapped to the edit's width.
  std::wstring Rows(const std::wstring& line, const std::wstring& indent) const;

 private:
  static LRESULT CALLBACK EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                   DWORD_PTR self);
  void ShowMenu(LPARAM where);

  struct Line {
    std::size_t start = 0;  // where its first row begins in the edit's text
    std::wstring time;
  };

  HWND m_edit = nullptr;
  int m_saveCommand = 0;
  ToolTips* m_tips = nullptr;
  std::wstring m_log;
  std::vector<Line> m_lines;
  std::wstring m_tipShown;  // the time the tooltip holds now
};

}  // namespace window::win32
