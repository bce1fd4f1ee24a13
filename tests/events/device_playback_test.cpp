// A button bound to a software macro, pressed on the emulated mouse, plays
// the macro through the device relay or the local input sink.
#include "events_fixture.h"

namespace pelmora::device {
namespace {

using testing::KeyDown;
using testing::KeyUp;
using testing::MakeMacro;

// Page button 1, which the fixture maps to device slot 4 through SlotOf.
constexpr int kMacroButton = 1;

// Plugging gm1 gives a family with a nonzero isStore, so the player's output chooser sends the
// macro through the device relay and the local sink stays silent.
TEST_F(EventsTest, DeviceFamilyPlaysThroughTheRelayAfterTheInputReport) {
  Plug("gm1");
  bindings_.Bind(kMacroButton, 50, MakeMacro(macro::kCycleTimes, 1, {KeyDown(4, 5), KeyUp(4, 5)}));
  StartAll();
  ASSERT_TRUE(mouse_->Press(SlotOf(kMacroButton)));
  ASSERT_TRUE(mouse_->Release(SlotOf(kMacroButton)));
  ASSERT_TRUE(WaitRuns(1));
  // The macro's key down and key up are the first two relay reports; a buttons report and an empty
  // key report close the run after them.
  EXPECT_EQ(Relayed(), (std::vector<std::string>{"key 04 00 00 00 00 00", "key 00 00 00 00 00 00",
                                                 "buttons 07", "key 00 00 00 00 00 00"}));
  EXPECT_TRUE(inputSink_.Lines().empty());
  // The first relay report follows the press report.
  const auto trace = mouse_->Trace();
  // Trace entries are kept in the order the mouse saw them, so comparing the positions of the
  // first input report and the first relay feature report shows which came first.
  auto input = std::find_if(trace.begin(), trace.end(),
                            [](const auto& e) { return e.direction == sim::TraceEntry::Direction::Input; });
  auto relay = std::find_if(trace.begin(), trace.end(), [](const auto& e) {
    return e.direction == sim::TraceEntry::Direction::SetFeature && e.bytes.size() > 1 && e.bytes[1] == 0x15;
  });
  ASSERT_NE(input, trace.end());
  ASSERT_NE(relay, trace.end());
  EXPECT_LT(input - trace.begin(), relay - trace.begin());
}

// Plugging gm5 gives family 0, so playback goes to the local sink; the cycle count of 2 shows up
// as the down and up pair twice, with key 4 written as 30 in the sink's lines.
TEST_F(EventsTest, LocalFamilyPlaysThroughTheInputSink) {
  Plug("gm5");
  bindings_.Bind(kMacroButton, 50, MakeMacro(macro::kCycleTimes, 2, {KeyDown(4, 5), KeyUp(4, 5)}));
  StartAll();
  ASSERT_TRUE(mouse_->Press(SlotOf(kMacroButton)));
  ASSERT_TRUE(mouse_->Release(SlotOf(kMacroButton)));
  ASSERT_TRUE(WaitRuns(1));
  EXPECT_EQ(inputSink_.Lines(),
            (std::vector<std::string>{"key 30 down", "key 30 up", "key 30 down", "key 30 up"}));
  EXPECT_TRUE(Relayed().empty());
}

// With kCycleUntilRelease the run repeats while the slot is held; waiting for three key downs
// before releasing forces at least three passes, and equal down and up counts show the last pass
// still released its key.
TEST_F(EventsTest, HeldButtonRepeatsUntilReleasedOnTheMouse) {
  Plug("gm5");
  bindings_.Bind(kMacroButton, 50, MakeMacro(macro::kCycleUntilRelease, 0, {KeyDown(4, 10), KeyUp(4, 10)}));
  StartAll();
  ASSERT_TRUE(mouse_->Press(SlotOf(kMacroButton)));
  ASSERT_TRUE(inputSink_.WaitFor("key 30 down", 3));
  ASSERT_TRUE(mouse_->Release(SlotOf(kMacroButton)));
  ASSERT_TRUE(WaitRuns(1));
  EXPECT_GE(player_.lastRunPasses(), 3);
  EXPECT_EQ(inputSink_.Count("key 30 down"), inputSink_.Count("key 30 up"));
}

// With kCycleUntilClick one click starts the run and a second click stops it.
TEST_F(EventsTest, ToggleButtonStartsAndStopsOnTheMouse) {
  Plug("gm1");
  bindings_.Bind(kMacroButton, 50, MakeMacro(macro::kCycleUntilClick, 0, {KeyDown(4, 5), KeyUp(4, 5)}));
  StartAll();
  ASSERT_TRUE(mouse_->Press(SlotOf(kMacroButton)));
  ASSERT_TRUE(mouse_->Release(SlotOf(kMacroButton)));
  // Wait for a few passes on the device, then click again.
  for (;;) {
    const auto relayed = Relayed();
    if (std::count(relayed.begin(), relayed.end(), "key 04 00 00 00 00 00") >= 3) break;
    // Each poll waits up to 5 ms for a run to finish and fails if one does, because the run must
    // not end before the second click.
    ASSERT_FALSE(player_.WaitRuns(1, std::chrono::milliseconds(5)));
  }
  ASSERT_TRUE(mouse_->Press(SlotOf(kMacroButton)));
  ASSERT_TRUE(mouse_->Release(SlotOf(kMacroButton)));
  ASSERT_TRUE(WaitRuns(1));
  const auto relayed = Relayed();
  ASSERT_GE(relayed.size(), 2u);
  // The stopped run ends with the same buttons report and empty key report as a run that finishes
  // on its own.
  EXPECT_EQ(relayed[relayed.size() - 2], "buttons 07");
  EXPECT_EQ(relayed.back(), "key 00 00 00 00 00 00");
}

// Unplugging mid-run cuts the 1000-pass macro short; matching down and up counts for the key and
// the left button show that every press the run made was undone.
TEST_F(EventsTest, UnplugStopsTheRunAndReleasesWhatItPressed) {
  Plug("gm5");
  bindings_.Bind(kMacroButton, 50,
                 MakeMacro(macro::kCycleTimes, 1000,
                           {KeyDown(4, 20), {1, 241, 0, 0, 20}, {2, 241, 0, 0, 1}, KeyUp(4, 1)}));
  StartAll();
  ASSERT_TRUE(mouse_->Press(SlotOf(kMacroButton)));
  ASSERT_TRUE(inputSink_.WaitFor("button left down"));
  ASSERT_TRUE(bus_.Unplug(mouse_));
  ASSERT_TRUE(WaitRuns(1));
  EXPECT_LT(player_.lastRunPasses(), 1000);
  EXPECT_EQ(inputSink_.Count("key 30 down"), inputSink_.Count("key 30 up"));
  EXPECT_EQ(inputSink_.Count("button left down"), inputSink_.Count("button left up"));
  // Joining first waits for the listener thread to see the unplug and record kDeviceGone before
  // end() is read.
  listener_->Join();
  EXPECT_EQ(listener_->end(), DevResponse::End::kDeviceGone);
  EXPECT_EQ(state_.flags.StartRequest.load(), 0);
  EXPECT_EQ(state_.flags.Playing.load(), 0);
}

// The fourth Bind argument sets leftValEn to 1; with it the bound macro is never started, so
// neither a run nor a start request appears.
TEST_F(EventsTest, LeftButtonMacroSwitchLeavesTheButtonToTheDevice) {
  Plug("gm1");
  bindings_.Bind(kMacroButton, 50, MakeMacro(macro::kCycleTimes, 1, {KeyDown(4, 1), KeyUp(4, 1)}), 1);
  bindings_.Bind(2, 23);  // a profile key, to know when the press was handled
  StartAll();
  ASSERT_TRUE(mouse_->Press(SlotOf(kMacroButton)));
  ASSERT_TRUE(mouse_->Press(SlotOf(2)));
  ASSERT_TRUE(window_.WaitCount(3));  // two 2031 and the 2032
  EXPECT_EQ(player_.runs(), 0u);
  EXPECT_EQ(state_.flags.StartRequest.load(), 0);
}

}  // namespace
}  // namespace pelmora::device
