#include "window/progress_state.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "common/time_left.h"

namespace window {

std::string ProgressState::TimeLeft(const StreamProgress& progress, long long elapsedMs) {
  const std::optional<double> left =
      EstimateTimeLeft(progress, 0, static_cast<double>(std::max(elapsedMs, 0LL)) / 1000.0).seconds;
  if (!left) return {};
  return TimeLeftText(left);
}

const ProgressView& ProgressState::Show(std::string text) {
  m_view.shown = true;
  m_view.text = std::move(text);
  return m_view;
}

const ProgressView& ProgressState::Hide() {
  m_view = ProgressView{};
  return m_view;
}

const ProgressView& ProgressState::OnTransfer(bool active) {
  m_transfer = active;
  m_streaming = false;
  if (!active) return Hide();
  // Busy until the first chunk: the erase has no measure of its own.
  m_view.busy = true;
  m_view.maximum = 0;
  m_view.value = 0;
  return Show("Erasing");
}

const ProgressView& ProgressState::OnProgress(const StreamProgress& progress) {
  if (progress.total == 0) return m_view;
  const auto now = m_now();
  if (!m_streaming) {
    m_streaming = true;
    m_streamStart = now;
  }
  const double share = EstimateTimeLeft(progress).share;
  m_view.busy = false;
  m_view.maximum = kSteps;
  m_view.value = static_cast<int>(std::lround(share * kSteps));
  std::string text = std::to_string(static_cast<int>(std::floor(share * 100.0))) + "%";
  const auto elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(now - m_streamStart).count();
  const std::string left = TimeLeft(progress, elapsedMs);
  if (!left.empty() && BytesOnLine(progress) < progress.total) text += ", " + left;
  return Show(std::move(text));
}

const ProgressView& ProgressState::OnCountdown(int secondsLeft, int secondsTotal) {
  if (secondsLeft <= 0 || secondsTotal <= 0) return m_transfer ? m_view : Hide();
  m_view.busy = false;
  m_view.maximum = secondsTotal;
  m_view.value = std::min(secondsLeft, secondsTotal);
  return Show(std::to_string(secondsLeft) + " s left");
}

}  // namespace window
