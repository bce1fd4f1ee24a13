// The cycle modes: when a run starts, how many passes it plays, and what
// stops or restarts it.
#include "player_fixture.h"

namespace pelmora::macro {
namespace {

using testing::KeyDown;
using testing::KeyUp;
using testing::MakeMacro;

TEST_F(PlayerTest, CountedRunPlaysItsCountEvenWhenReleasedAtOnce) {
  struct Case {
    uint16_t macRpt;
    size_t presses;
  };
  for (const Case c : {Case{0, 0}, Case{1, 1}, Case{3, 3}}) {
    sink_.Clear();
    const uint64_t before = player_.runs();
    state_.TriggerPressed(MakeMacro(kCycleTimes, c.macRpt, {KeyDown(kUsageA, 1), KeyUp(kUsageA, 1)}));
    state_.TriggerReleased();
    ASSERT_TRUE(WaitRuns(before + 1));
    EXPECT_EQ(sink_.Count(Down(kKeyA)), c.presses) << "macRpt " << c.macRpt;
    EXPECT_EQ(player_.lastRunPasses(), static_cast<int>(c.presses));
    ExpectNothingHeld();
  }
}

TEST_F(PlayerTest, HeldRunRepeatsUntilReleaseAndReleasesInterruptedKeys) {
  state_.TriggerPressed(
      MakeMacro(kCycleUntilRelease, 0,
                {KeyDown(kUsageA, 2), KeyDown(kUsageB, 30), KeyUp(kUsageB, 2), KeyUp(kUsageA, 2)}));
  ASSERT_TRUE(sink_.WaitFor(Down(kKeyB), 2));  // a second pass started
  state_.TriggerReleased();
  ASSERT_TRUE(WaitRuns(1));
  const int passes = player_.lastRunPasses();
  EXPECT_GE(passes, 2);
  EXPECT_LT(passes, kHeldRepeatLimit);
  ExpectNothingHeld();
  // Nothing plays after the run ended.
  const size_t lines = sink_.Lines().size();
  EXPECT_FALSE(player_.WaitRuns(2, std::chrono::milliseconds(50)));
  EXPECT_EQ(sink_.Lines().size(), lines);
}

TEST_F(PlayerTest, ToggleRunRepeatsUntilTheNextClickAndStopsWithinOneEvent) {
  state_.TriggerPressed(MakeMacro(kCycleUntilClick, 0, {KeyDown(kUsageA, 5), KeyUp(kUsageA, 5)}));
  ASSERT_TRUE(sink_.WaitFor(Down(kKeyA), 3));
  state_.TriggerPressedSameRecord();  // the second click
  const size_t atClick = sink_.Count(Down(kKeyA)) + sink_.Count(Up(kKeyA));
  ASSERT_TRUE(WaitRuns(1));
  const size_t after = sink_.Count(Down(kKeyA)) + sink_.Count(Up(kKeyA));
  // At most the event under way plus the release of what it held.
  EXPECT_LE(after, atClick + 2);
  ExpectNothingHeld();
  EXPECT_EQ(state_.flags.StartRequest.load(), 0);
  EXPECT_EQ(state_.flags.Playing.load(), 0);
}

TEST_F(PlayerTest, ClickUntilReleasePlaysOnePassPerReleaseAndAPressStopsIt) {
  const MacroRecord record =
      MakeMacro(kClickUntilRelease, 0,
                {KeyDown(kUsageA, 2), KeyDown(kUsageB, 300), KeyUp(kUsageB, 2), KeyUp(kUsageA, 2)});
  state_.TriggerPressed(record);
  EXPECT_FALSE(player_.WaitRuns(1, std::chrono::milliseconds(30)));  // the press alone starts nothing
  state_.TriggerReleased();
  ASSERT_TRUE(WaitRuns(1));
  EXPECT_EQ(player_.lastRunPasses(), 1);
  EXPECT_EQ(player_.lastRunEvents(), 4);

  state_.TriggerPressed(record);
  state_.TriggerReleased();
  ASSERT_TRUE(sink_.WaitFor(Down(kKeyB), 2));
  state_.TriggerPressed(record);  // a press during the pass stops it
  ASSERT_TRUE(WaitRuns(2));
  EXPECT_EQ(player_.lastRunEvents(), 2);
  ExpectNothingHeld();
}

TEST_F(PlayerTest, PressDuringCountedRunRestartsFromTheFirstEvent) {
  const MacroRecord record = MakeMacro(
      kCycleTimes, 1, {KeyDown(kUsageA, 30), KeyDown(kUsageB, 300), KeyUp(kUsageB, 2), KeyUp(kUsageA, 2)});
  state_.TriggerPressed(record);
  ASSERT_TRUE(sink_.WaitFor(Down(kKeyB)));  // the second press lands in the 300 ms after this
  state_.TriggerPressed(record);
  ASSERT_TRUE(WaitRuns(2));
  EXPECT_FALSE(player_.WaitRuns(3, std::chrono::milliseconds(50)));
  EXPECT_EQ(player_.lastRunEvents(), 4);  // the second run played in full
  const auto lines = sink_.Lines();
  // First run: A, B down, interrupted and released; second run from A.
  const std::vector<std::string> expected = {Down(kKeyA), Down(kKeyB), Up(kKeyA), Up(kKeyB),
                                             Down(kKeyA), Down(kKeyB), Up(kKeyB), Up(kKeyA)};
  EXPECT_EQ(lines, expected);
}

TEST_F(PlayerTest, DeviceGoneStopsACountedRunAndReleasesItsKeys) {
  state_.TriggerPressed(MakeMacro(kCycleTimes, 100, {KeyDown(kUsageA, 20), KeyUp(kUsageA, 20)}));
  ASSERT_TRUE(sink_.WaitFor(Down(kKeyA)));
  state_.DeviceGone();
  state_.DeviceRemoved();  // the window's reset must not cancel the stop
  ASSERT_TRUE(WaitRuns(1));
  EXPECT_LT(player_.lastRunPasses(), 100);
  ExpectNothingHeld();
}

TEST_F(PlayerTest, ZeroDelayToggleRunStillWaitsBetweenPasses) {
  // The player may run at real-time priority: a pass that never waits must
  // still block, or it would starve every other thread of its core.
  const auto start = std::chrono::steady_clock::now();
  state_.TriggerPressed(MakeMacro(kCycleUntilClick, 0, {KeyDown(kUsageA, 0), KeyUp(kUsageA, 0)}));
  ASSERT_TRUE(sink_.WaitFor(Down(kKeyA), 20));
  state_.TriggerPressedSameRecord();
  ASSERT_TRUE(WaitRuns(1));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  const int passes = player_.lastRunPasses();
  ASSERT_GE(passes, 20);
  // Sleeps never end early: every pass but the last waited at least 1 ms.
  EXPECT_GE(elapsed, std::chrono::milliseconds(passes - 1));
  ExpectNothingHeld();
}

TEST_F(PlayerTest, EmptyToggleRecordDoesNotSpin) {
  state_.TriggerPressed(MakeMacro(kCycleUntilClick, 0, {}));
  ASSERT_TRUE(WaitRuns(1));
  EXPECT_EQ(player_.lastRunPasses(), 0);
}

}  // namespace
}  // namespace pelmora::macro

namespace pelmora::macro {
namespace {

// Counts events; ReleaseAll blocks until the test opens the gate, which
// holds a run in its ending phase.
class GatedOutput : public PlaybackOutput {
 public:
  void Play(const MacroEvent&, int) override {
    std::lock_guard lock(mutex_);
    ++played_;
    cv_.notify_all();
  }
  void ReleaseAll() override {
    std::unique_lock lock(mutex_);
    releasing_ = true;
    cv_.notify_all();
    cv_.wait(lock, [&] { return open_; });
    releasing_ = false;
    open_ = false;
  }
  bool WaitReleasing() {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, std::chrono::seconds(5), [&] { return releasing_; });
  }
  bool WaitPlayed(int n) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, std::chrono::seconds(5), [&] { return played_ >= n; });
  }
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  int played_ = 0;
  bool releasing_ = false;
  bool open_ = false;
};

TEST(PlayerRequests, ReleaseWhileTheStoppedRunEndsStartsTheNextPass) {
  PlaybackState state;
  GatedOutput out;
  SoftwareMacroPlayer player(state, PlaybackOutputs{&out, nullptr, [] { return false; }},
                             [] { return RandomDelaySettings{}; });
  player.Start();
  const MacroRecord record =
      testing::MakeMacro(kClickUntilRelease, 0, {testing::KeyDown(kUsageA, 50), testing::KeyUp(kUsageA, 50)});
  state.TriggerPressed(record);
  state.TriggerReleased();  // first pass
  ASSERT_TRUE(out.WaitPlayed(1));
  state.TriggerPressed(record);  // stops it...
  ASSERT_TRUE(out.WaitReleasing());
  state.TriggerReleased();  // ...and the quick release asks for the next pass
  out.Open();
  ASSERT_TRUE(player.WaitRuns(1, std::chrono::seconds(5)));
  ASSERT_TRUE(out.WaitPlayed(2));  // the second run started
  out.Open();                      // let it end
  ASSERT_TRUE(player.WaitRuns(2, std::chrono::seconds(5)));
  EXPECT_EQ(player.lastRunPasses(), 1);
  player.Stop();
}

}  // namespace
}  // namespace pelmora::macro
