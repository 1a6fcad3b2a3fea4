#pragma once
// The three workflow buttons (Connect, Raw Boot, Check for Updates) as the workflows and the
// options last set them, for either window. While a workflow runs the window holds all three
// disabled on top of that; offline (option bit 0) there is nothing to check for the whole run,
// so Check for Updates stays grey whatever a workflow asks.

#include <array>
#include <cstddef>

#include "window/marshalled_view.h"

namespace window {

class WorkflowButtons {
 public:
  using Button = ViewSink::Button;

  void SetOffline(bool offline) {
    m_offline = offline;
    if (offline) m_on[Index(Button::CheckForUpdates)] = false;
  }
  void Set(Button button, bool on) {
    if (button == Button::CheckForUpdates && m_offline) return;
    m_on[Index(button)] = on;
  }
  // Whether `button` is pressable, `idle` when no workflow runs or waits.
  bool Enabled(Button button, bool idle) const { return idle && m_on[Index(button)]; }

 private:
  static std::size_t Index(Button button) { return static_cast<std::size_t>(button); }

  std::array<bool, 3> m_on{true, true, true};
  bool m_offline = false;
};

}  // namespace window
