/*
 * Checks the timing measurement. CompareGaps matches each measured gap against the recorded delay
 * before it and reports the largest error, the 99th-percentile error and the index of the worst
 * gap. MeasureTiming plays one pass of a macro, measures its gaps and stops early once its cancel
 * flag is set.
 */
#include "macro/timing_check.h"

#include <gtest/gtest.h>

#include "support/macro_builder.h"

namespace pelmora::macro {
namespace {

using Status = TimingReport::Status;

TEST(TimingCheckTest, ErrorsAreComparedGapByGap) {
  struct Case {
    const char* what;
    std::vector<double> gaps;
    std::vector<uint16_t> delays;
    double max, p99;
    int worst;
  };
  std::vector<double> hundred;
  std::vector<uint16_t> tens(100, 10);
  // For odd i the gap is 10 + i and for even i it is 10 - i; for example i = 3 gives 13 and i = 4
  // gives 6, so gap i misses the delay of 10 by exactly i.
  for (int i = 0; i < 100; ++i) hundred.push_back(10 + (i % 2 ? i : -i));  // errors 0..99
  // In the second case 18 is 2 early and 33 is 3 late, so the largest error is 3, at gap 1.
  const Case cases[] = {
      {"exact", {20, 30}, {20, 30}, 0, 0, 0},
      {"early and late count alike", {18, 33}, {20, 30}, 3, 3, 1},
      {"p99 leaves out the single worst of a hundred", hundred, tens, 99, 98, 99},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TimingReport r = CompareGaps(c.gaps, c.delays);
    EXPECT_EQ(r.status, Status::kDone);
    EXPECT_EQ(r.gaps, static_cast<int>(c.gaps.size()));
    EXPECT_DOUBLE_EQ(r.maxErrorMs, c.max);
    EXPECT_DOUBLE_EQ(r.p99ErrorMs, c.p99);
    EXPECT_EQ(r.worstGap, c.worst);
  }
  EXPECT_EQ(CompareGaps({}, {}).status, Status::kNothingToMeasure);
}

TEST(TimingCheckTest, APassIsMeasuredOnceWhateverTheCycleMode) {
  std::atomic<bool> cancel{false};
  // Held-repeat mode would play up to 10000 passes; the check plays one.
  MacroRecord r = testing::MakeMacro(kCycleUntilRelease, 0,
                                     {testing::KeyDown(4, 15), testing::KeyUp(4, 5), testing::KeyDown(5, 10),
                                      testing::KeyUp(5, 0)});
  TimingReport report = MeasureTiming(r, cancel);
  EXPECT_EQ(report.status, Status::kDone);
  // Four events give three gaps between them.
  EXPECT_EQ(report.gaps, 3);
  EXPECT_LE(report.p99ErrorMs, report.maxErrorMs);
  EXPECT_GE(report.worstGap, 0);

  // A single event has no gap, so there is nothing to measure.
  EXPECT_EQ(MeasureTiming(testing::MakeMacro(kCycleTimes, 1, {testing::KeyDown(4, 10)}), cancel).status,
            Status::kNothingToMeasure);
}

TEST(TimingCheckTest, ALongMacroCanBeCancelled) {
  // The flag is already set when measuring starts, and the status must report the pass as
  // cancelled.
  std::atomic<bool> cancel{true};
  MacroRecord r = testing::MakeMacro(kCycleTimes, 1, {testing::KeyDown(4, 60000), testing::KeyUp(4, 0)});
  EXPECT_EQ(MeasureTiming(r, cancel).status, Status::kCancelled);
}

}  // namespace
}  // namespace pelmora::macro
