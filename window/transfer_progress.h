#pragma once
// The Qt window's progress bar under the main status line, showing what a ProgressState says:
// the text on the bar and as its tooltip. The status lines keep their own texts.

#include "common/loader_view.h"
#include "window/progress_state.h"

class QProgressBar;

namespace window {

class TransferProgress {
 public:
  explicit TransferProgress(QProgressBar& bar);

  void OnTransfer(bool active) { Apply(m_state.OnTransfer(active)); }
  void OnProgress(const StreamProgress& progress) { Apply(m_state.OnProgress(progress)); }
  void OnCountdown(int secondsLeft, int secondsTotal) {
    Apply(m_state.OnCountdown(secondsLeft, secondsTotal));
  }

 private:
  void Apply(const ProgressView& view);

  QProgressBar& m_bar;
  ProgressState m_state;
};

}  // namespace window
