/*
 * Checks InputRelay, which turns action codes into HID reports sent through the current handle
 * that the SimDeviceTest fixture sets up. The fixture's mouse_ records a readable line per report,
 * and Sent and SentTimes give the raw bytes and their send times. In the tables, codes 241 to 243
 * are mouse buttons, 246 is movement whose type picks the signs, and other codes are keys, pressed
 * by type 1 and released by type 2. The relay keeps held keys and button bits between calls, and
 * that state changes only when a report can be sent.
 */
#include <gtest/gtest.h>

#include "device/commands.h"
#include "device/sim_device_fixture.h"

namespace pelmora::device {
namespace {

using InputRelayTest = SimDeviceTest;
using Bytes = std::vector<uint8_t>;

struct Step {
  int code;
  int type;
  int x = 0;
  int y = 0;
};

struct RelayCase {
  const char* name;
  std::vector<Step> steps;
  std::vector<std::string> emitted;  // one line per step
};

// Keys fill six slots in order; releasing one shifts the later keys left, and a seventh press is
// dropped. Buttons are traced from 07: 241 clears bit 0 (06), 243 clears bit 1 (04), 242 clears
// bit 2 (00), and 250 is no button. For movement, type 3 negates x, 4 negates both, 5 keeps both,
// 6 negates y, and 1 sends 0 0.
TEST_F(InputRelayTest, ActionsEmitKeysButtonsAndMovement) {
  const RelayCase cases[] = {
      {"press and release keys",
       {{4, 1}, {5, 1}, {4, 2}, {5, 2}},
       {"key 04 00 00 00 00 00", "key 04 05 00 00 00 00", "key 05 00 00 00 00 00", "key 00 00 00 00 00 00"}},
      {"seventh key is dropped; releasing a key not held clears slot 5",
       {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {9, 2}},
       {"key 01 00 00 00 00 00", "key 01 02 00 00 00 00", "key 01 02 03 00 00 00", "key 01 02 03 04 00 00",
        "key 01 02 03 04 05 00", "key 01 02 03 04 05 06", "key 01 02 03 04 05 06", "key 01 02 03 04 05 00"}},
      {"mouse buttons, set bit = released",
       {{241, 1}, {243, 1}, {242, 1}, {241, 2}, {250, 1}, {243, 2}, {242, 2}},
       {"buttons 06", "buttons 04", "buttons 00", "buttons 01", "buttons 01", "buttons 03", "buttons 07"}},
      {"movement by direction type",
       {{246, 3, 5, 2}, {246, 4, 5, 2}, {246, 5, 5, 2}, {246, 6, 5, 2}, {246, 1, 5, 2}, {246, 3, 300, -400}},
       {"move -5 2", "move -5 -2", "move 5 2", "move 5 -2", "move 0 0", "move -300 -400"}},
  };
  for (const auto& c : cases) {
    InputRelay relay;
    const size_t before = mouse_->Emitted().size();
    for (const auto& s : c.steps) relay.Action(s.code, s.type, s.x, s.y);
    const auto all = mouse_->Emitted();
    EXPECT_EQ(std::vector<std::string>(all.begin() + before, all.end()), c.emitted) << c.name;
  }
}

// The movement is type 6, so x = 0x102 becomes bytes 01 02 and y = -3 becomes FF FD. The button
// report then changes only bytes 1 and 3, so its bytes 2, 4 and 5 still hold 01, FF and FD from
// the movement report.
TEST_F(InputRelayTest, ButtonReportKeepsWhatThePreviousReportLeft) {
  InputRelay relay;
  relay.Action(4, InputRelay::kPress);
  relay.Action(241, InputRelay::kPress);
  relay.Action(246, 6, 0x102, 3);
  relay.Action(241, InputRelay::kRelease);
  const std::vector<Bytes> expected = {
      {7, 0x15, 0x04, 0, 0, 0, 0, 0},
      {7, 0x16, 0x04, 0x06, 0, 0, 0, 0},
      {7, 0x0B, 0x01, 0x02, 0xFF, 0xFD, 0, 0},
      {7, 0x16, 0x01, 0x07, 0xFF, 0xFD, 0, 0},
  };
  EXPECT_EQ(Sent(), expected);
}

// Reset first sends a button report with all bits set (released), whose byte 2 still holds the key
// 0x2C. It then sends an all-zero key report, at least 10000 SentTimes units later.
TEST_F(InputRelayTest, ResetReleasesEverythingWithItsWaits) {
  InputRelay relay;
  relay.Action(0x2C, InputRelay::kPress);
  relay.Action(242, InputRelay::kPress);
  const size_t before = Sent().size();
  relay.Reset();
  const auto sent = Sent();
  const auto times = SentTimes();
  ASSERT_EQ(sent.size(), before + 2);
  EXPECT_EQ(sent[before], (Bytes{7, 0x16, 0x2C, 0x07, 0, 0, 0, 0}));
  EXPECT_EQ(sent[before + 1], (Bytes{7, 0x15, 0, 0, 0, 0, 0, 0}));
  EXPECT_GE(times[before + 1] - times[before], 10000);
  EXPECT_EQ(relay.buttons(), 0x07);
  EXPECT_EQ(relay.keys(), (std::array<uint8_t, 6>{}));
}

// With no handle, no report is sent and SendKeyAssign returns false. The press of key 4 is not
// kept either, so the keys stay empty.
TEST_F(InputRelayTest, NothingIsSentWithoutACurrentHandle) {
  SetCurrentHandle(nullptr);
  InputRelay relay;
  relay.Action(4, InputRelay::kPress);
  relay.Action(9, InputRelay::kRelease);
  relay.Action(241, InputRelay::kPress);
  relay.Action(246, 3, 1, 1);
  relay.Reset();
  EXPECT_FALSE(relay.SendKeyAssign(1, 2));
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(relay.keys(), (std::array<uint8_t, 6>{}));
}

// The key report takes its two arguments as the first two bytes and zeros the rest.
TEST_F(InputRelayTest, OlderFamilyKeyReport) {
  InputRelay relay;
  EXPECT_TRUE(relay.SendKeyAssign(3, 9));
  EXPECT_EQ(mouse_->Emitted(), std::vector<std::string>{"assign 03 09 00 00 00 00"});
}

}  // namespace
}  // namespace pelmora::device
