#pragma once
// A wait of at most a given time that a stop request ends within a slice: `waitSlice(ms)`
// waits up to ms milliseconds and says whether what is waited for came. Inside the platform
// layer only.

#include <algorithm>
#include <chrono>
#include <stop_token>

namespace platform {

// How soon a stop request ends a sliced wait.
inline constexpr int kWaitSliceMs = 100;

// True when `waitSlice` saw what is waited for; false when `atMost` passed or a stop came first.
template <typename WaitSlice>
bool WaitInSlices(std::chrono::milliseconds atMost, const std::stop_token& stop, WaitSlice waitSlice) {
  const auto deadline = std::chrono::steady_clock::now() + atMost;
  while (!stop.stop_requested()) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count();
    if (left <= 0) return false;
    if (waitSlice(static_cast<int>(std::min<long long>(left, kWaitSliceMs)))) return true;
  }
  return false;
}

}  // namespace platform
