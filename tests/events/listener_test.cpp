// What the listener makes of the mouse's input reports: messages to the
// main window, queue entries, the long-hold rule, the hand-over.
#include "events_fixture.h"

namespace pelmora::device {
namespace {

using testing::KeyDown;
using testing::KeyUp;
using testing::MakeMacro;

// PressDpi reports level 5 on the slot of page button 4; the posted wParam packs the level in the
// low byte and the button above it, 5 + 4 * 256 = 1029, with the row in lParam.
TEST_F(EventsTest, DpiButtonPostsTheLevelWithTheButton) {
  Plug("gm1");
  bindings_.Bind(4, 12);
  StartAll();
  ASSERT_TRUE(mouse_->PressDpi(SlotOf(4), 5));
  ASSERT_TRUE(window_.WaitCount(1));
  EXPECT_EQ(window_.Messages()[0], (Message{false, kMsgDpiLevel, 5 + 4 * 256, kRow}));
}

// Without the long-hold option the press is queued and the release adds nothing; with it the press
// queues nothing and the release queues one entry.
TEST_F(EventsTest, LongHoldRuleDecidesWhetherPressOrReleaseIsQueued) {
  struct Case {
    bool longHold;
    size_t afterPress, afterRelease;
  };
  for (const Case c : {Case{false, 1, 1}, Case{true, 0, 1}}) {
    SCOPED_TRACE(c.longHold);
    Plug("gm1", c.longHold);
    DevResponse listener(Context(), target_);  // not started: reports are fed directly
    const uint8_t press[] = {6, static_cast<uint8_t>(240 + SlotOf(0)), 0x02};
    // Same as the press report except for the high bit of the last byte.
    const uint8_t release[] = {6, static_cast<uint8_t>(240 + SlotOf(0)), 0x82};
    listener.Dispatch(press, sizeof press);
    EXPECT_EQ(queue_.size(), c.afterPress);
    listener.Dispatch(release, sizeof release);
    EXPECT_EQ(queue_.size(), c.afterRelease);
    // The queue is a fixture member shared by both cases, so it is drained before the next case;
    // stop stays false throughout.
    std::atomic<bool> stop{false};
    while (queue_.size() > 0) queue_.Pop(stop);
  }
}

TEST_F(EventsTest, ProfileKeyPostsTheProfileTheMouseReports) {
  Plug("gm1");
  bindings_.Bind(2, 23);
  StartAll();
  for (int profile : {2, 1, 3}) {
    const size_t before = window_.Messages().size();
    mouse_->SetProfile(profile);
    ASSERT_TRUE(mouse_->Press(SlotOf(2)));
    ASSERT_TRUE(mouse_->Release(SlotOf(2)));
    ASSERT_TRUE(window_.WaitCount(before + 2));  // 2031 for the press, then 2032
    // The second message carries the profile the mouse was set to plus the button times 256; for
    // example, profile 3 on button 2 gives 515.
    EXPECT_EQ(window_.Messages()[before + 1], (Message{false, kMsgProfile, profile + 2 * 256, kRow}));
  }
}

// On gm2, keyValue 21 is sent rather than posted, and it carries the slot rather than the button,
// as the second window message.
TEST_F(EventsTest, LightingKeySendsTheSlotAndWaits) {
  Plug("gm2");
  bindings_.Bind(3, 21);
  StartAll();
  ASSERT_TRUE(mouse_->Press(SlotOf(3)));
  ASSERT_TRUE(window_.WaitCount(2));
  EXPECT_EQ(window_.Messages()[1], (Message{true, kMsgLedMode, SlotOf(3), kRow}));
}

// Older families: media keys, program functions, the session lock.
TEST_F(EventsTest, OlderFamilyFunctionKeys) {
  struct Case {
    std::string model;
    int keyValue;
    std::vector<Message> expected;  // before the closing 2057 of button 5 (code 8)
    int locks;
  };
  // Button 5 bound to code 8 ends every case with a program-function message, so waiting for it
  // proves the button 0 messages, if any, were already delivered.
  const Case cases[] = {
      {"gm3", 32, {{false, kMsgMedia, 32, kRow}}, 0},
      {"gm5", 32, {}, 0},  // no media relay on family 0
      {"gm4", 6, {{false, kMsgDpiLevel, 0, kRow}}, 0},
      {"gm5", 6, {{false, kMsgProgramFunction, 6, kRow}}, 0},
      {"gm5", 44, {}, 1},
      {"gm5", 21, {{true, kMsgLedMode, 0, kRow}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model + " " + std::to_string(c.keyValue));
    Plug(c.model);
    bindings_.Bind(0, c.keyValue);
    bindings_.Bind(5, 8);
    DevResponse listener(Context(), target_);
    listener.Start();
    const size_t before = window_.Messages().size();
    const int locksBefore = window_.locks();
    ASSERT_TRUE(mouse_->Press(SlotOf(0)));
    ASSERT_TRUE(mouse_->Release(SlotOf(0)));
    ASSERT_TRUE(mouse_->Press(SlotOf(5)));
    std::vector<Message> expected = c.expected;
    expected.push_back({false, kMsgProgramFunction, 8, kRow});
    ASSERT_TRUE(window_.WaitCount(before + expected.size()));
    const auto all = window_.Messages();
    EXPECT_EQ(std::vector<Message>(all.begin() + static_cast<long>(before), all.end()), expected);
    EXPECT_EQ(window_.locks() - locksBefore, c.locks);
    // Unplugging ends this case's listener so Join returns and the next case plugs a fresh mouse.
    bus_.Unplug(mouse_);
    listener.Join();
  }
}

// On gm3, code 44 plays its bound macro through the relay instead of locking the session.
TEST_F(EventsTest, LockKeyPlaysItsMacroOnDeviceFamilies) {
  Plug("gm3");
  bindings_.Bind(0, 44, MakeMacro(macro::kCycleTimes, 1, {KeyDown(4, 1), KeyUp(4, 1)}));
  StartAll();
  ASSERT_TRUE(mouse_->Press(SlotOf(0)));
  ASSERT_TRUE(mouse_->Release(SlotOf(0)));
  ASSERT_TRUE(WaitRuns(1));
  EXPECT_EQ(window_.locks(), 0);
  EXPECT_EQ(Relayed().front(), "key 04 00 00 00 00 00");
}

// The DPI message is the only one and it follows the press on slot 1, so that press was dropped
// without a message.
TEST_F(EventsTest, SlotOutsideTheMapIsDropped) {
  Plug("gm1");
  bindings_.Bind(4, 12);
  StartAll();
  ASSERT_TRUE(mouse_->Press(1));  // slot 1 drives no page button
  ASSERT_TRUE(mouse_->PressDpi(SlotOf(4), 2));
  ASSERT_TRUE(window_.WaitCount(1));
  EXPECT_EQ(window_.Messages(), (std::vector<Message>{{false, kMsgDpiLevel, 2 + 4 * 256, kRow}}));
}

TEST_F(EventsTest, NewerListenerTakesOverAndTheOlderEnds) {
  Plug("gm1");
  bindings_.Bind(4, 12);
  StartAll();
  DevResponse newer(Context(), target_);
  newer.Start();
  listener_->Join();  // leaves within its idle check, without a report
  EXPECT_EQ(listener_->end(), DevResponse::End::kSuperseded);
  // Only the newer listener's id stays registered once the older one has ended.
  EXPECT_EQ(threadIds_.size(), 1u);
  ASSERT_TRUE(mouse_->PressDpi(SlotOf(4), 3));
  ASSERT_TRUE(window_.WaitCount(1));
  EXPECT_EQ(window_.Messages()[0].wParam, 3 + 4 * 256);
  bus_.Unplug(mouse_);
  newer.Join();
  EXPECT_EQ(newer.end(), DevResponse::End::kDeviceGone);
  EXPECT_EQ(threadIds_.size(), 0u);
}

TEST(DevResponseThreadIds, OnlyTheNewestListens) {
  DevResponseThreadIds ids;
  // Registering b after a makes a superseded; a zero timeout returns that answer at once.
  const uint64_t a = ids.Register(), b = ids.Register();
  EXPECT_TRUE(ids.Superseded(a));
  EXPECT_FALSE(ids.Superseded(b));
  EXPECT_TRUE(ids.WaitSuperseded(a, std::chrono::milliseconds(0)));
  ids.Remove(b);  // the newest ended for its own reasons: a does not come back
  EXPECT_FALSE(ids.Superseded(a));
  ids.Remove(a);
  EXPECT_EQ(ids.size(), 0u);
}

}  // namespace
}  // namespace pelmora::device
