// The capture loop reads raw input events; a pipe stands in for a keyboard
// node (no device nodes exist where the tests run).
#include "platform/key_capture.h"

#include <gtest/gtest.h>
#include <linux/input.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/collected_keys.h"
#include "support/temp_dir.h"

namespace pelmora::platform {
namespace {

// Builds one raw event with zeroed time fields and the given type, code and value, as the kernel
// would write it to a device node.
input_event Ev(uint16_t type, uint16_t code, int32_t value) {
  input_event e{};
  e.type = type;
  e.code = code;
  e.value = value;
  return e;
}

TEST(KeyCapture, KeyEventsBecomeScanCodes) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  Collected got;
  KeyCapture capture;
  // The pipe's read end is handed in as if it were an opened keyboard node; the write end stays
  // with the test.
  ASSERT_TRUE(capture.StartOnDescriptors({fds[0]}, [&](const KeyEvent& e) { got.Add(e); }));
  const input_event events[] = {
      Ev(EV_MSC, MSC_SCAN, 0x70004), Ev(EV_KEY, KEY_A, 1),
      Ev(EV_SYN, SYN_REPORT, 0),     Ev(EV_KEY, KEY_RIGHTCTRL, 1),
      Ev(EV_KEY, KEY_RIGHTCTRL, 2),  Ev(EV_KEY, KEY_MUTE, 1),  // no scan code: skipped
      Ev(EV_KEY, KEY_RIGHTCTRL, 0),  Ev(EV_KEY, KEY_A, 0),
  };
  ASSERT_EQ(write(fds[1], events, sizeof events), static_cast<ssize_t>(sizeof events));
  // Eight events give five keys: the MSC_SCAN and SYN_REPORT entries and the KEY_MUTE press yield
  // none.
  ASSERT_TRUE(got.WaitCount(5));
  close(fds[1]);  // the source ends: the loop stops watching it and keeps running
  capture.Stop();
  // Value 1 maps to down, 2 to down with repeat and 0 to up; KEY_A becomes 0x1E and KEY_RIGHTCTRL
  // the extended 0xE01D.
  const std::vector<std::tuple<uint32_t, bool, bool>> expected = {{0x1E, true, false},
                                                                  {0xE01D, true, false},
                                                                  {0xE01D, true, true},
                                                                  {0xE01D, false, false},
                                                                  {0x1E, false, false}};
  ASSERT_EQ(got.events.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(std::make_tuple(got.events[i].scan, got.events[i].down, got.events[i].repeat), expected[i])
        << i;
  }
  EXPECT_FALSE(capture.running());
}

TEST(KeyCapture, NoKeyboardsMeansNoCapture) {
  testing::TempDir dir;
  // An empty directory has no keyboard to open, so Start fails and the loop never runs; a
  // directory that does not exist fails the same way.
  KeyCapture capture(dir.path());
  EXPECT_FALSE(capture.Start([](const KeyEvent&) {}));
  EXPECT_FALSE(capture.running());
  KeyCapture missing(dir / "absent");
  EXPECT_FALSE(missing.Start([](const KeyEvent&) {}));
}

}  // namespace
}  // namespace pelmora::platform
