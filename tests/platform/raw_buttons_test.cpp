// The middle-button double press rule and the raw button watcher on a
// private X server.

#include "platform/raw_buttons.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/input_sink.h"
#include "support/xvfb.h"

namespace pelmora::platform {
namespace {

TEST(DoublePress, TwoPressesWithinTheIntervalAndTheCountStartsAgain) {
  struct Step {
    uint64_t at;
    bool doubled;
  };
  const Step steps[] = {
      {1000, false}, {1300, true},   // a double press
      {1400, false},                 // a third press starts a new count
      {2000, false},                 // too late: starts again too
      {2499, true},  {2500, false},
      {3000, false},                 // exactly the interval later is not a double press
  };
  DoublePress rule;
  for (const auto& s : steps) EXPECT_EQ(rule.Press(s.at, 500), s.doubled) << s.at;
}

TEST(RawMiddleButton, WithoutADisplayItSaysWhy) {
  RawMiddleButton watch;
  std::string why;
  EXPECT_FALSE(watch.Start(0x30FA, 0x1340, [] {}, why, ":999"));
  EXPECT_NE(why.find("X display"), std::string::npos) << why;
}

TEST(RawMiddleButton, PressesOfOtherDevicesAreNotCounted) {
  testing::Xvfb x;
  if (x.display().empty()) GTEST_SKIP() << "Xvfb not available";
  std::atomic<int> presses{0};
  RawMiddleButton watch;
  std::string why;
  ASSERT_TRUE(watch.Start(0x30FA, 0x1340, [&] { ++presses; }, why, x.display())) << why;
  // The XTEST device carries no USB ids: its middle presses are not the mouse's.
  auto sink = OpenXTestSink(x.display());
  ASSERT_TRUE(sink);
  for (int i = 0; i < 2; ++i) {
    sink->Button(MouseButton::Middle, true);
    sink->Button(MouseButton::Middle, false);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  watch.Stop();
  EXPECT_EQ(presses.load(), 0);
}

}  // namespace
}  // namespace pelmora::platform
