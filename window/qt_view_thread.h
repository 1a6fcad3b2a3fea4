#pragma once
// The Qt window's thread for a MarshalledView: calls are queued to a context object's thread.
// Calls still queued when the context goes are dropped with it, so a view using this must not
// outlive the context.

#include <QObject>
#include <functional>

#include "window/marshalled_view.h"

namespace window {

class QtViewThread final : public ViewThread {
 public:
  explicit QtViewThread(QObject& context) : m_context(context) {}

  bool OnThread() const override;
  void Queue(std::function<void()> call) override;

 private:
  QObject& m_context;
};

}  // namespace window
