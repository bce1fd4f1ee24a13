// The capture of the keyboards under /dev/input, on a keyboard node that
// umockdev emulates: found, grabbed, read with the kernel's time stamps, and
// given back on Stop and by the watchdog when its owner stops answering.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/collected_keys.h"
#include "platform/fake_keyboard.h"
#include "platform/key_capture.h"

namespace pelmora::platform {
namespace {

using namespace std::chrono_literals;
using testing::FakeKeyboard;

TEST(KeyCaptureEvdev, TheKeyboardIsGrabbedReadAndReleasedOnStop) {
  EXPECT_FALSE(KeyCapture::KeyboardReadable());  // nothing under /dev/input yet
  FakeKeyboard keyboard;
  EXPECT_TRUE(KeyCapture::KeyboardReadable());
  EXPECT_TRUE(keyboard.grabCalls().empty());  // looking grabs nothing

  Collected got;
  KeyCapture capture;
  ASSERT_TRUE(capture.Start([&](const KeyEvent& e) { got.Add(e); }));
  EXPECT_EQ(capture.grabbed(), 1);
  EXPECT_TRUE(keyboard.grabbed());
  keyboard.Type({{KEY_A, 1, 5000}, {KEY_A, 2, 5250}, {KEY_A, 0, 5312}, {KEY_RIGHTCTRL, 1, 7001}});
  ASSERT_TRUE(got.WaitCount(4));
  capture.Stop();
  EXPECT_EQ(keyboard.grabCalls(), (std::vector<int>{1, 0}));

  const std::vector<std::tuple<uint32_t, bool, bool, uint64_t>> expected = {
      {0x1E, true, false, 5000}, {0x1E, true, true, 5250}, {0x1E, false, false, 5312}, {0xE01D, true, false, 7001}};
  ASSERT_EQ(got.events.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const KeyEvent& e = got.events[i];
    EXPECT_EQ(std::make_tuple(e.scan, e.down, e.repeat, e.timeMs), expected[i]) << i;
  }
}

TEST(KeyCaptureEvdev, TheWatchdogReleasesTheGrabWhenTheOwnerStopsAnswering) {
  FakeKeyboard keyboard;
  Collected got;
  KeyCapture capture;
  ASSERT_TRUE(capture.Start([&](const KeyEvent& e) { got.Add(e); }, 2000ms));
  // While the owner answers, the grab stays, however long that is.
  for (int i = 0; i < 8; ++i) {
    capture.Alive();
    std::this_thread::sleep_for(100ms);
    capture.Alive();
    keyboard.Type({{KEY_B, i % 2 ? 0 : 1, static_cast<uint64_t>(100 * i)}});
  }
  ASSERT_TRUE(got.WaitCount(8));
  EXPECT_FALSE(capture.releasedByWatchdog());
  EXPECT_TRUE(keyboard.grabbed());

  // Silence: the reader gives the keyboard back by itself.
  ASSERT_TRUE(keyboard.WaitGrabbed(false, 30s));
  // The reader notes it right after the node answered.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!capture.releasedByWatchdog() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(capture.releasedByWatchdog());
  EXPECT_EQ(capture.grabbed(), 0);
  capture.Stop();  // nothing left to release
  EXPECT_EQ(keyboard.grabCalls(), (std::vector<int>{1, 0}));
}

}  // namespace
}  // namespace pelmora::platform
