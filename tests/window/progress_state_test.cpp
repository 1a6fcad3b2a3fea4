// What the progress bar shows, whichever window draws it, on a clock the test moves.

#include "window/progress_state.h"

#include <gtest/gtest.h>

namespace {

using Clock = std::chrono::steady_clock;

TEST(ProgressState, BusyWhileErasingThenShareAndTimeLeftThenHidden) {
  Clock::time_point now{};
  window::ProgressState state([&] { return now; });
  EXPECT_FALSE(state.view().shown);

  const window::ProgressView& erasing = state.OnTransfer(true);
  EXPECT_TRUE(erasing.shown);
  EXPECT_TRUE(erasing.busy);
  EXPECT_EQ(erasing.text, "Erasing");

  // The first chunk: the share, and no time left until a rate is seen.
  const window::ProgressView first = state.OnProgress({100, 1000, 10.0});
  EXPECT_FALSE(first.busy);
  EXPECT_EQ(first.maximum, window::ProgressState::kSteps);
  EXPECT_EQ(first.value, 100);
  EXPECT_EQ(first.text, "10%");
  // 250 of 1000 bytes out 10 s after the first chunk: at that rate the other 750 are 30 s away.
  now += std::chrono::seconds(10);
  EXPECT_EQ(state.OnProgress({250, 1000, 25.0}).text, "25%, 0:30 left");
  // At the line rate when the port knows it, counting only what has left on the line.
  EXPECT_EQ(state.OnProgress({1000, 1000, 100.0, 40, 9600}).text, "4%, 0:01 left");
  EXPECT_EQ(state.OnProgress({1000, 1000, 100.0}).text, "100%");

  // The end of a countdown while the transfer goes on leaves the bar as it is.
  EXPECT_TRUE(state.OnCountdown(0, 30).shown);
  EXPECT_FALSE(state.OnTransfer(false).shown);
}

TEST(ProgressState, ARawBootCountdownShowsTheSecondsLeft) {
  window::ProgressState state;
  const window::ProgressView waiting = state.OnCountdown(12, 30);
  EXPECT_TRUE(waiting.shown);
  EXPECT_FALSE(waiting.busy);
  EXPECT_EQ(waiting.maximum, 30);
  EXPECT_EQ(waiting.value, 12);
  EXPECT_EQ(waiting.text, "12 s left");
  EXPECT_EQ(state.OnCountdown(40, 30).value, 30);
  EXPECT_FALSE(state.OnCountdown(0, 30).shown);  // the banner came: nothing under way
}

}  // namespace
