#pragma once
// "Save Log..." on Windows: where to save, asked in the system's Save As box (the user's
// Documents, a name with the time in it), and the file written as the Linux window writes it
// (UTF-8, "\n" line ends, put in place only when whole, so a failed save never destroys an
// earlier file).

#include <windows.h>

#include <string>

namespace window::win32 {

// The chosen path, or empty when the user cancelled.
std::wstring AskLogFilePath(HWND owner);

// Writes `log` (the log as the window keeps it) to `path`. Empty on success, else why not.
std::wstring WriteLogFile(const std::wstring& path, const std::wstring& log);

}  // namespace window::win32
