// What the local output sends for each kind of event, and when.
#include "player_fixture.h"

namespace pelmora::macro {
namespace {

using testing::KeyDown;
using testing::KeyUp;
using testing::MakeMacro;

// Each case plays four XY events whose stored sizes are 5 and 2. Status bytes 3, 4, 5 and 6 give
// the signs (-,+), (-,-), (+,+) and (+,-) seen in the expected lines. With YStepEn set, the
// vertical size grows by YStep, 2 + 3 = 5; with it clear, it stays 2.
TEST_F(PlayerTest, XYMoveAddsTheVerticalStep) {
  struct Case {
    uint8_t yStepEn;
    std::vector<std::string> moves;
  };
  for (const Case& c : {Case{1, {"move -5 5", "move -5 -5", "move 5 5", "move 5 -5"}},
                        Case{0, {"move -5 2", "move -5 -2", "move 5 2", "move 5 -2"}}}) {
    // Both cases share the sink, so it is emptied before each run and each case compares only its
    // own lines.
    sink_.Clear();
    MacroRecord r = MakeMacro(
        kCycleTimes, 1,
        {{3, kCodeXY, 5, 2, 0}, {4, kCodeXY, 5, 2, 0}, {5, kCodeXY, 5, 2, 0}, {6, kCodeXY, 5, 2, 0}});
    r.YStepEn = c.yStepEn;
    r.YStep = 3;
    // The player's run count carries over from the first case, so the wait targets one run past
    // the count read just before triggering.
    const uint64_t before = player_.runs();
    state_.TriggerPressed(r);
    ASSERT_TRUE(WaitRuns(before + 1));
    EXPECT_EQ(sink_.Lines(), c.moves);
  }
}

// The observer records each event's due time. The DPI event's last field (40) and the LED event's
// (7) become the gaps to the events after them, while the sink receives only the key's down and
// up.
TEST_F(PlayerTest, DpiAndLedEventsSendNothingAndOnlyWait) {
  std::vector<SoftwareMacroPlayer::Clock::time_point> scheduled;
  player_.SetEventObserver([&](int, SoftwareMacroPlayer::Clock::time_point t) { scheduled.push_back(t); });
  state_.TriggerPressed(
      MakeMacro(kCycleTimes, 1,
                {KeyDown(kUsageA, 0), {9, kCodeDpi, 3, 0, 40}, {13, kCodeLed, 1, 0, 7}, KeyUp(kUsageA, 0)}));
  ASSERT_TRUE(WaitRuns(1));
  EXPECT_EQ(sink_.Lines(), (std::vector<std::string>{Down(kKeyA), Up(kKeyA)}));
  ASSERT_EQ(scheduled.size(), 4u);
  EXPECT_EQ(scheduled[2] - scheduled[1], std::chrono::milliseconds(40));
  EXPECT_EQ(scheduled[3] - scheduled[2], std::chrono::milliseconds(7));
}

TEST_F(PlayerTest, DelaysFollowAbsoluteDeadlines) {
  std::vector<SoftwareMacroPlayer::Clock::time_point> scheduled;
  player_.SetEventObserver([&](int, SoftwareMacroPlayer::Clock::time_point t) { scheduled.push_back(t); });
  std::initializer_list<MacroEvent> none = {};
  MacroRecord r = MakeMacro(kCycleTimes, 1, none);
  // Odd indexes get status 2 and even ones status 1, so the twenty events alternate down and up on
  // A, each with a 5 ms delay.
  for (int i = 0; i < 20; ++i)
    r.SetEvent(i, MacroEvent{static_cast<uint8_t>(i % 2 ? 2 : 1), kUsageA, 0, 0, 5});
  // num is set by hand so the record plays all twenty events written above.
  r.num = 20;
  state_.TriggerPressed(r);
  ASSERT_TRUE(WaitRuns(1));
  ASSERT_EQ(scheduled.size(), 20u);
  // Each event is due exactly 5 ms after the previous one's due time, not
  // after its actual (late) wake-up.
  for (size_t i = 1; i < scheduled.size(); ++i)
    EXPECT_EQ(scheduled[i] - scheduled[i - 1], std::chrono::milliseconds(5));
}

TEST_F(PlayerTest, MouseButtonsAreNotPressedTwiceNorReleasedWhenUp) {
  sink_.SetButtonDown(platform::MouseButton::Left, true);  // the user holds it already
  // Status 1 presses and status 2 releases, as the expected lines show.
  state_.TriggerPressed(MakeMacro(kCycleTimes, 1,
                                  {{1, kCodeLeftButton, 0, 0, 0},
                                   {2, kCodeLeftButton, 0, 0, 0},
                                   {2, kCodeRightButton, 0, 0, 0},
                                   {1, kCodeMiddleButton, 0, 0, 0}}));
  ASSERT_TRUE(WaitRuns(1));
  // Left: no second press, one release; right: up already, nothing; middle:
  // pressed, then released at the end of the run.
  EXPECT_EQ(sink_.Lines(),
            (std::vector<std::string>{"button left up", "button middle down", "button middle up"}));
}

// Mouse buttons and XY map to their own output keys, and a key usage maps to a value whose high
// byte 0xE0 marks an extended key. DPI and delay codes send nothing and map to 0.
TEST(LocalOutputKey, EventCodesMapToOutputKeys) {
  EXPECT_EQ(LocalPlaybackOutput::OutputKey(kCodeLeftButton), 240);
  EXPECT_EQ(LocalPlaybackOutput::OutputKey(kCodeMiddleButton), 242);
  EXPECT_EQ(LocalPlaybackOutput::OutputKey(kCodeRightButton), 241);
  EXPECT_EQ(LocalPlaybackOutput::OutputKey(kCodeXY), 246);
  EXPECT_EQ(LocalPlaybackOutput::OutputKey(4), 0x1E);      // A
  EXPECT_EQ(LocalPlaybackOutput::OutputKey(228), 0xE01D);  // right Ctrl, extended
  EXPECT_EQ(LocalPlaybackOutput::OutputKey(kCodeDpi), 0);
  EXPECT_EQ(LocalPlaybackOutput::OutputKey(kCodeDelay), 0);
}

TEST(LocalOutputKey, ExtendedKeysReachTheSinkAsTheirLinuxKeys) {
  testing::RecordingInputSink sink;
  LocalPlaybackOutput out(&sink);
  out.Play({1, 228, 0, 0, 0}, 0);  // right Ctrl
  out.Play({1, 82, 0, 0, 0}, 0);   // up arrow
  out.Play({1, 72, 0, 0, 0}, 0);   // Pause
  // ReleaseAll sends an up for every key still held, and the expected lines fix that order as 119,
  // 97, 103, which is not the press order.
  out.ReleaseAll();
  EXPECT_EQ(sink.Lines(), (std::vector<std::string>{"key 97 down", "key 103 down", "key 119 down",
                                                    "key 119 up", "key 97 up", "key 103 up"}));
}

}  // namespace
}  // namespace pelmora::macro
