#include "window/marshalled_view.h"

#include <condition_variable>
#include <utility>

namespace window {

// A message box a workflow waits for: answered once, by the user or by the closing view.
struct MarshalledView::PendingAnswer {
  std::mutex mutex;
  std::condition_variable answered;
  bool done = false;
  bool yes = false;

  void Answer(bool value) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (done) return;
      done = true;
      yes = value;
    }
    answered.notify_all();
  }
  bool Wait() {
    std::unique_lock<std::mutex> lock(mutex);
    answered.wait(lock, [this] { return done; });
    return yes;
  }
  bool Done() {
    std::lock_guard<std::mutex> lock(mutex);
    return done;
  }
};

MarshalledView::MarshalledView(ViewThread& thread, ViewSink& sink) : m_thread(thread), m_sink(sink) {}

MarshalledView::~MarshalledView() {
  Close();
}

void MarshalledView::Post(std::function<void()> call) {
  if (m_thread.OnThread()) {
    call();
    return;
  }
  m_thread.Queue(std::move(call));
}

void MarshalledView::PostStatus(ViewSink::StatusLine line, const std::string& text) {
  const auto index = static_cast<std::size_t>(line);
  bool post = false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_statusText[index] = text;
    post = !m_statusPosted[index];
    m_statusPosted[index] = true;
  }
  if (post) Post([this, line] { ShowLatestStatus(line); });
}

void MarshalledView::ShowLatestStatus(ViewSink::StatusLine line) {
  const auto index = static_cast<std::size_t>(line);
  std::string text;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    text = m_statusText[index];
    m_statusPosted[index] = false;
  }
  m_sink.ShowStatus(line, text);
}

void MarshalledView::setPortStatus(const std::string& text) {
  PostStatus(ViewSink::StatusLine::Port, text);
}
void MarshalledView::setDeviceStatus(const std::string& text) {
  PostStatus(ViewSink::StatusLine::Device, text);
}
void MarshalledView::setMainStatus(const std::string& text) {
  PostStatus(ViewSink::StatusLine::Main, text);
}

void MarshalledView::appendLog(const std::string& line) {
  Post([this, line] { m_sink.ShowLogLine(line); });
}

void MarshalledView::detail(const std::string& text) {
  Post([this, text] { m_sink.ShowDetail(text); });
}

void MarshalledView::enableConnect(bool on) {
  Post([this, on] { m_sink.EnableButton(ViewSink::Button::Connect, on); });
}
void MarshalledView::enableRawBoot(bool on) {
  Post([this, on] { m_sink.EnableButton(ViewSink::Button::RawBoot, on); });
}
void MarshalledView::enableCheckForUpdates(bool on) {
  Post([this, on] { m_sink.EnableButton(ViewSink::Button::CheckForUpdates, on); });
}

void MarshalledView::showPorts(const std::vector<PortEntry>& ports, int selected) {
  Post([this, ports, selected] { m_sink.ShowPorts(ports, selected); });
}

void MarshalledView::progress(const StreamProgress& p) {
  bool post = false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_progress = p;
    post = !m_progressPosted;
    m_progressPosted = true;
  }
  if (post) Post([this] { ShowLatestProgress(); });
}

void MarshalledView::ShowLatestProgress() {
  StreamProgress p;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    p = m_progress;
    m_progressPosted = false;
  }
  m_sink.ShowProgress(p);
}

void MarshalledView::countdown(int secondsLeft, int secondsTotal) {
  Post([this, secondsLeft, secondsTotal] { m_sink.ShowCountdown(secondsLeft, secondsTotal); });
}

void MarshalledView::transferActive(bool active) {
  Post([this, active] { m_sink.ShowTransfer(active); });
}

bool MarshalledView::askYesNo(const std::string& text) {
  return Ask(ViewSink::Box::Question, text, {});
}

void MarshalledView::tell(const std::string& text) {
  Ask(ViewSink::Box::Information, text, {});
}

bool MarshalledView::confirm(const std::string& text, const std::string& informative) {
  return Ask(ViewSink::Box::Question, text, informative);
}

bool MarshalledView::Ask(ViewSink::Box kind, const std::string& text, const std::string& informative) {
  auto pending = std::make_shared<PendingAnswer>();
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A closing view answers No at once: the workflow is on its way out.
    if (m_closed) return false;
    m_pending.push_back(pending);
  }
  Post([this, pending, kind, text, informative] {
    if (pending->Done()) return;  // answered No by Close()
    pending->Answer(m_sink.AskBox(kind, text, informative));
  });
  const bool yes = pending->Wait();
  std::lock_guard<std::mutex> lock(m_mutex);
  std::erase(m_pending, pending);
  return yes;
}

void MarshalledView::Close() {
  std::vector<std::shared_ptr<PendingAnswer>> pending;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closed = true;
    pending = m_pending;
  }
  for (const auto& p : pending) p->Answer(false);
}

}  // namespace window
