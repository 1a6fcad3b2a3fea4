#include "window/transfer_progress.h"

#include <QProgressBar>

namespace window {

TransferProgress::TransferProgress(QProgressBar& bar) : m_bar(bar) {
  m_bar.setTextVisible(true);
  m_bar.setAlignment(Qt::AlignCenter);
  m_bar.hide();
}

void TransferProgress::Apply(const ProgressView& view) {
  if (!view.shown) {
    m_bar.hide();
    m_bar.reset();
    m_bar.setToolTip({});
    return;
  }
  m_bar.setRange(0, view.busy ? 0 : view.maximum);
  if (!view.busy) m_bar.setValue(view.value);
  const QString text = QString::fromStdString(view.text);
  m_bar.setFormat(text);
  m_bar.setToolTip(text);
  m_bar.show();
}

}  // namespace window
