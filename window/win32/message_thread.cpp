#include "window/win32/message_thread.h"

#include <memory>
#include <utility>

namespace window::win32 {

void MessageThread::Attach(HWND dialog) {
  std::vector<std::function<void()>> early;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_dialog = dialog;
    early.swap(m_early);
  }
  for (auto& call : early) call();
}

bool MessageThread::OnThread() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_dialog != nullptr && GetCurrentThreadId() == m_threadId;
}

void MessageThread::RunQueued(LPARAM lParam) {
  std::unique_ptr<std::function<void()>> call(reinterpret_cast<std::function<void()>*>(lParam));
  if (call && *call) (*call)();
}

void MessageThread::Queue(std::function<void()> call) {
  HWND dialog = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    dialog = m_dialog;
    if (dialog == nullptr) {
      m_early.push_back(std::move(call));
      return;
    }
  }
  auto owned = std::make_unique<std::function<void()>>(std::move(call));
  // A dialog already gone takes no more calls: they are dropped.
  if (PostMessageW(dialog, kQueuedCall, 0, reinterpret_cast<LPARAM>(owned.get())) != 0) (void)owned.release();
}

}  // namespace window::win32
