#pragma once
// What the progress bar under the main status line shows, for either window: only while
// something with an end is under way. Busy while the device erases its flash, the share of the
// image sent and the time left while it streams, and the seconds left while the raw boot waits
// for the bootloader's banner; otherwise hidden. The window puts this on its own bar.

#include <chrono>
#include <functional>
#include <string>

#include "common/loader_view.h"

namespace window {

struct ProgressView {
  bool shown = false;
  bool busy = false;  // no measure: the bar only says that something goes on
  int maximum = 0;    // the bar's range is 0..maximum
  int value = 0;
  std::string text;  // "Erasing", "42%, 0:29 left", "12 s left"
};

class ProgressState {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  // Thousandths, so a long image moves the bar smoothly.
  static constexpr int kSteps = 1000;

  explicit ProgressState(Clock now = &std::chrono::steady_clock::now) : m_now(std::move(now)) {}

  const ProgressView& OnTransfer(bool active);
  const ProgressView& OnProgress(const StreamProgress& progress);
  const ProgressView& OnCountdown(int secondsLeft, int secondsTotal);
  const ProgressView& view() const { return m_view; }

  // "0:42 left" for the stream so far (common/time_left.h), `elapsedMs` after its first
  // chunk. Empty until the rate is known.
  static std::string TimeLeft(const StreamProgress& progress, long long elapsedMs);

 private:
  const ProgressView& Show(std::string text);
  const ProgressView& Hide();

  Clock m_now;
  ProgressView m_view;
  bool m_transfer = false;
  bool m_streaming = false;                             // a chunk of this stream has come
  std::chrono::steady_clock::time_point m_streamStart;  // its first chunk
};

}  // namespace window
