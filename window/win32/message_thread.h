#pragma once
// The Windows dialog's thread for a MarshalledView: calls travel as window messages posted to
// the dialog, which runs them in its dialog procedure. Calls made before the dialog exists wait
// and go to it, in order, once it is attached.

#include <windows.h>

#include <functional>
#include <mutex>
#include <vector>

#include "window/marshalled_view.h"

namespace window::win32 {

class MessageThread final : public ViewThread {
 public:
  // The message that carries a queued call: its LPARAM owns a std::function<void()>.
  static constexpr UINT kQueuedCall = WM_APP + 1;

  // Made on the dialog's thread: that thread is the one the calls run on.
  MessageThread() : m_threadId(GetCurrentThreadId()) {}

  // The dialog's window, once it exists.
  void Attach(HWND dialog);
  // The dialog procedure's handling of kQueuedCall.
  static void RunQueued(LPARAM lParam);

  // Not before the dialog exists: until then every call waits for it, even from its thread.
  bool OnThread() const override;
  void Queue(std::function<void()> call) override;

 private:
  const DWORD m_threadId;
  mutable std::mutex m_mutex;  // guards the two below
  HWND m_dialog = nullptr;
  std::vector<std::function<void()>> m_early;  // queued before the dialog existed
};

}  // namespace window::win32
