#pragma once
// The dialog's information log, a read-only multi-line edit: lines added at the end and
// scrolled into sight, detail lines wrapped under their own first character (the edit would
// wrap them back to its left edge), and a context menu of its own with Copy, Select All and the
// window's "Save Log...". The log as the loader keeps it (every line whole, "\r\n" after
// each) is apart from what the edit shows. Used on the dialog's thread only.

#include <windows.h>

#include <string>

namespace window::win32 {

class LogEdit {
 public:
  // `edit`: the log control; `saveCommand`: the command id its menu's "Save Log..." sends to
  // the dialog.
  void Attach(HWND edit, int saveCommand);

  // Adds a line; a detail line (starting with `indent`) goes on under its first character.
  void Append(const std::wstring& line, const std::wstring& indent);
  const std::wstring& log() const { return m_log; }

  // The rows `line` takes in the edit: one, or a detail line wrapped to the edit's width.
  std::wstring Rows(const std::wstring& line, const std::wstring& indent) const;

 private:
  static LRESULT CALLBACK EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                   DWORD_PTR self);
  void ShowMenu(LPARAM where);

  HWND m_edit = nullptr;
  int m_saveCommand = 0;
  std::wstring m_log;
};

}  // namespace window::win32
