#pragma once
// What both windows' "Save Log..." writes and says, whatever their toolkit: the file's text and
// name, and the box when it could not be written.

#include <ctime>
#include <string>
#include <string_view>

namespace window {

// The log as the window keeps it ("\r\n" after every line, UTF-8) as the file holds it: "\n"
// line ends, nothing else changed.
std::string LogFileText(std::string_view log);

// A file name for a log saved at `local` time: "vorloader-log-YYYYMMDD-HHMMSS.txt".
std::string LogFileName(const std::tm& local);

// What a box says when the log could not be saved (its detail: the path and why).
inline constexpr const char* kLogNotSavedText = "The log could not be saved.";

}  // namespace window
