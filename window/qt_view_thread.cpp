#include "window/qt_view_thread.h"

#include <QThread>
#include <utility>

namespace window {

bool QtViewThread::OnThread() const {
  return QThread::currentThread() == m_context.thread();
}

void QtViewThread::Queue(std::function<void()> call) {
  QMetaObject::invokeMethod(&m_context, std::move(call), Qt::QueuedConnection);
}

}  // namespace window
