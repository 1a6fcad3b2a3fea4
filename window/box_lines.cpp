#include "window/box_lines.h"

#include <QScreen>
#include <string>

#include "window/text_fit.h"

namespace window {

namespace {

// Without a screen to measure (never the case with a window shown): wide enough for 80
// average characters of a common font.
constexpr int kWidthWithoutScreen = 560;

}  // namespace

QString FitWordsToWidth(const QString& text, const QFontMetrics& metrics, int maxWidth) {
  return QString::fromStdWString(FitWords(text.toStdWString(), maxWidth, [&](std::wstring_view word) {
    return metrics.horizontalAdvance(
        QString::fromWCharArray(word.data(), static_cast<qsizetype>(word.size())));
  }));
}

int BoxWordWidthLimit(const QScreen* screen) {
  return screen == nullptr ? kWidthWithoutScreen : screen->availableGeometry().width() / 2;
}

}  // namespace window
