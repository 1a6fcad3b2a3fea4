#include "window/log_file.h"

#include <QDir>
#include <QFileDialog>
#include <QSaveFile>
#include <QStandardPaths>
#include <ctime>
#include <string>

namespace window {

namespace {

QString Why(const QSaveFile& file) {
  return file.errorString().isEmpty() ? QStringLiteral("the file could not be written") : file.errorString();
}

}  // namespace

QString WriteLogFile(const QString& path, const QString& log) {
  const QByteArray utf8 = log.toUtf8();
  const std::string text =
      LogFileText(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
  const QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return Why(file);
  if (file.write(bytes) != bytes.size()) {
    QString why = Why(file);
    file.cancelWriting();
    return why;
  }
  if (!file.commit()) return Why(file);
  return {};
}

QString DefaultLogFileName() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return QString::fromStdString(LogFileName(local));
}

QString AskLogFilePath(QWidget* parent) {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (folder.isEmpty()) folder = QDir::homePath();
  return QFileDialog::getSaveFileName(parent, QStringLiteral("Save Log"),
                                      folder + QLatin1Char('/') + DefaultLogFileName(),
                                      QStringLiteral("Text files (*.txt);;All files (*)"));
}

QString LogNotSavedDetail(const QString& path, const QString& why) {
  return QDir::toNativeSeparators(path) + QStringLiteral(": ") + why;
}

}  // namespace window
