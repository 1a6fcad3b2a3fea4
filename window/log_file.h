#pragma once
// The information log saved as a plain-text file: UTF-8, one line each, "\n" line ends. The
// file is written beside its final name and renamed over it only when complete, so a failed
// save never destroys an earlier file.

#include <QString>

#include "window/saved_log.h"

class QWidget;

namespace window {

// `log` is the log as the window keeps it ("\r\n" after every line). Empty on success, else
// why the file could not be written.
QString WriteLogFile(const QString& path, const QString& log);

// A file name for a log saved now: "vorloader-log-YYYYMMDD-HHMMSS.txt".
QString DefaultLogFileName();

// The "Save Log..." command's question: where to save, offered in the user's documents under
// DefaultLogFileName(). Empty when the user cancels.
QString AskLogFilePath(QWidget* parent);

// The detail of the box that says the log could not be saved (kLogNotSavedText): the path as
// the system writes it and why.
QString LogNotSavedDetail(const QString& path, const QString& why);

}  // namespace window
