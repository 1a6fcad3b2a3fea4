// A serial port on Windows is a name, not a node in a folder: there is nothing to watch, and the
// caller looks at its ports on a timer.

#include "platform/node_watch.h"

#include "platform/sliced_wait.h"
#include "platform/windows/windows_api.h"

namespace platform {

NodeWatch::NodeWatch(const std::vector<std::string>& /*paths*/) {}

NodeWatch::~NodeWatch() = default;

bool NodeWatch::WaitForChange(std::chrono::milliseconds atMost, const std::stop_token& stop) {
  return WaitInSlices(atMost, stop, [](int slice) {
    ::Sleep(static_cast<DWORD>(slice));
    return false;
  });
}

}  // namespace platform
