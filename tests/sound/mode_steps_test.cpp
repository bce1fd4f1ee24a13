// The reports and the schedule of each sound mode step and of the restore,
// through a recording output (no clock involved).

#include "sound/mode_steps.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "sound/report_text.h"
#include "sound/sample_lighting.h"

namespace pelmora::sound {
namespace {

using testing::Describe;
using Strings = std::vector<std::string>;

// Records "send ..." and "wait N" / "hold N" in order. Stops (waits answer
// false from then on) after `stopAfterWaits` waits when that is >= 0.
class Recorder : public StepOutput {
 public:
  bool Send(const device::Report& report) override {
    events.push_back(Describe(report));
    reports.push_back(report);
    return true;
  }
  bool Wait(std::chrono::milliseconds d) override {
    events.push_back("wait " + std::to_string(d.count()));
    if (stopAfterWaits >= 0 && ++waits >= stopAfterWaits) stopped = true;
    return !stopped;
  }
  void Hold(std::chrono::milliseconds d) override { events.push_back("hold " + std::to_string(d.count())); }
  bool Stopping() const override { return stopped; }

  Strings Take() { return std::exchange(events, {}); }

  Strings events;
  std::vector<device::Report> reports;
  int stopAfterWaits = -1;
  int waits = 0;
  bool stopped = false;
};

using testing::SampleLighting;

struct ModeStepsTest : ::testing::Test {
  ModeStepsTest() {
    steps.SetLedCount(10);
    steps.SetLighting(SampleLighting());
  }
  Recorder out;
  ModeSteps steps{out};
};

TEST_F(ModeStepsTest, ReportBytesAsTheDeviceReadsThem) {
  steps.Step(2, 0, 0);  // quiet tail: effect 13 with 16363, then effect 6
  ASSERT_EQ(out.reports.size(), 2u);
  EXPECT_EQ(out.reports[0], (device::Report{7, 0x13, 0xFF, 0x52, 0x0A, 0x00, 0x83, 0xEB}));
  EXPECT_EQ(out.reports[1], (device::Report{7, 0x13, 0xFF, 0xE1, 0x10, 0x00, 0x03, 0xFF}));
  steps.Step(4, 9, 50);  // effect 8: the high bit of byte 6
  EXPECT_EQ(out.reports[2], (device::Report{7, 0x13, 0xFF, 0x05, 0x0A, 0x01, 0x83, 0xFF}));
}

TEST_F(ModeStepsTest, LevelBarQuietStep) {
  steps.Step(2, 0, 0);
  EXPECT_EQ(out.Take(), (Strings{"wait 240", "fx13 s2 d0 n10 b0 y0", "wait 240", "fx6 s1 d1 n0 b0 y0"}));
}

TEST_F(ModeStepsTest, LevelBarFillsThenFallsOffWithAWaitPerStepOf392OverBandLessOne) {
  // Fill to band 3: 87/3 = 29 ms, then a report per LED with that wait.
  steps.Step(2, 3, 40);
  EXPECT_EQ(out.Take(), (Strings{"wait 29", "wait 29", "fx6 s1 d1 n0 b0 y0", "wait 29", "fx6 s1 d1 n1 b0 y0",
                                 "wait 29", "fx6 s1 d1 n2 b0 y0"}));
  // The next step falls off from 3 to 0, 392 / (3 - 1) ms per step.
  steps.Step(2, 0, 0);
  EXPECT_EQ(out.Take(),
            (Strings{"fx6 s1 d1 n3 b0 y0", "wait 196", "fx6 s1 d1 n2 b0 y0", "wait 196", "fx6 s1 d1 n1 b0 y0",
                     "wait 196", "fx6 s1 d1 n0 b0 y0", "wait 196", "wait 240", "fx13 s2 d0 n10 b0 y0", "wait 240",
                     "fx6 s1 d1 n0 b0 y0"}));
}

TEST_F(ModeStepsTest, FallOffScheduleForEachPreviousBand) {
  for (int previous : {2, 4, 7, 11}) {
    Recorder rec;
    ModeSteps s(rec);
    s.SetLedCount(10);
    s.SetLighting(SampleLighting());
    s.Step(2, previous, 60);
    rec.Take();
    s.Step(2, 1, 60);
    Strings events = rec.Take();
    int fallReports = 0, fallWaits = 0;
    for (size_t i = 0; i + 1 < events.size() && events[i].rfind("fx6", 0) == 0 && fallReports <= previous; i += 2) {
      EXPECT_EQ(events[i], "fx6 s1 d1 n" + std::to_string(previous - fallReports) + " b0 y0");
      EXPECT_EQ(events[i + 1], "wait " + std::to_string(392 / (previous - 1))) << previous;
      ++fallReports;
      ++fallWaits;
    }
    EXPECT_EQ(fallReports, previous + 1) << previous;
    EXPECT_EQ(fallWaits, previous + 1) << previous;
  }
}

TEST_F(ModeStepsTest, LevelBarFillWithManyBandsUsesTheLedCountAndWaitsOnceMore) {
  steps.SetLedCount(6);
  steps.Step(2, 7, 80);  // band >= ledCount - 1: every report carries ledCount
  Strings e = out.Take();
  ASSERT_EQ(e.size(), 1u + 2 * 7 + 1);
  EXPECT_EQ(e[2], "fx6 s1 d1 n6 b0 y0");
  EXPECT_EQ(e.back(), "wait 12");  // 87 / 7, once more for a band above 6
}

TEST_F(ModeStepsTest, StopDuringFillOrFallOffSendsEffect9Once) {
  for (int stopAt : {1, 3, 5}) {
    Recorder rec;
    rec.stopAfterWaits = stopAt;
    ModeSteps s(rec);
    s.SetLedCount(10);
    s.SetLighting(SampleLighting());
    s.Step(2, 5, 50);
    int nines = 0;
    for (const auto& e : rec.events) nines += e == "fx9 s1 d1 n11 b3 y0";
    EXPECT_EQ(nines, 1) << stopAt;
    EXPECT_EQ(rec.events.back(), "fx9 s1 d1 n11 b3 y0") << stopAt;
  }
  Recorder rec;  // in the fall-off
  ModeSteps s(rec);
  s.SetLedCount(10);
  s.Step(2, 5, 50);
  rec.Take();
  rec.stopAfterWaits = 2;
  s.Step(2, 0, 0);
  EXPECT_EQ(rec.Take(), (Strings{"fx6 s1 d1 n5 b0 y0", "wait 98", "fx6 s1 d1 n4 b0 y0", "wait 98",
                                 "fx9 s1 d1 n11 b3 y0"}));
}

TEST_F(ModeStepsTest, AlternatingFlashCyclesTheDpiColour) {
  // Loud: effect 2 and a colour step, then effect 13, alternating; the
  // colour of DPI level 2 runs through the cycle of four.
  for (int i = 0; i < 4; ++i) {
    steps.Step(3, 3, 40);
    steps.Step(3, 3, 40);
  }
  EXPECT_EQ(out.Take(), (Strings{"fx2 s2 d0 n10 b0 y0", "wait 120", "dpi2 15 0 0", "fx13 s2 d0 n10 b0 y0", "wait 120",
                                 "fx2 s2 d0 n10 b0 y0", "wait 120", "dpi2 0 0 15", "fx13 s2 d0 n10 b0 y0", "wait 120",
                                 "fx2 s2 d0 n10 b0 y0", "wait 120", "dpi2 15 15 0", "fx13 s2 d0 n10 b0 y0", "wait 120",
                                 "fx2 s2 d0 n10 b0 y0", "wait 120", "dpi2 15 0 15", "fx13 s2 d0 n10 b0 y0",
                                 "wait 120"}));
  // Quiet: effect 13 (brightness 3), then effect 2 (brightness 4) and a colour step.
  steps.Step(3, 0, 0);
  steps.Step(3, 0, 0);
  EXPECT_EQ(out.Take(), (Strings{"fx13 s2 d0 n10 b3 y0", "wait 480", "fx2 s2 d0 n10 b4 y0", "wait 480",
                                 "dpi2 15 0 0"}));
}

TEST_F(ModeStepsTest, DpiColourKeepsBytesFourToSevenOfThePreviousReport) {
  steps.Step(3, 1, 40);  // effect 2, then the colour report
  ASSERT_EQ(out.reports.size(), 2u);
  const device::Report& effect = out.reports[0];
  const device::Report& colour = out.reports[1];
  EXPECT_EQ(colour[1], 0x14);
  EXPECT_EQ(colour[2], 2 * 32 + 15);
  EXPECT_EQ(colour[3], 0 * 16 + 0);
  for (int i = 4; i < 8; ++i) EXPECT_EQ(colour[i], effect[i]) << i;
}

TEST_F(ModeStepsTest, SpeedByLoudnessTable) {
  const char* expected[] = {"fx4 s0 d0 n10 b3 y1", "fx8 s0 d0 n10 b2 y0", "fx8 s1 d0 n10 b2 y0", "fx8 s1 d0 n10 b1 y0",
                            "fx8 s2 d0 n10 b1 y0", "fx8 s3 d0 n10 b0 y0", "fx8 s4 d0 n10 b0 y0", "fx8 s5 d0 n10 b1 y0",
                            "fx8 s5 d0 n10 b1 y0", "fx8 s5 d0 n10 b1 y0", "fx8 s5 d0 n10 b1 y0", "fx8 s5 d0 n10 b1 y0"};
  for (int band = 0; band <= 11; ++band) {
    steps.Step(4, band, 50);
    EXPECT_EQ(out.Take(), Strings{expected[band]}) << band;
  }
}

TEST_F(ModeStepsTest, OtherModesSendNothing) {
  for (int mode : {0, 1, 5, -3}) steps.Step(mode, 5, 50);
  EXPECT_TRUE(out.events.empty());
}

TEST_F(ModeStepsTest, RestoreSendsTheScratchColourAndTheProfileLighting) {
  // Before any colour step the scratch values of level 2 hold its gear (3).
  steps.Restore(SampleLighting());
  EXPECT_EQ(out.Take(), (Strings{"dpi2 3 3 3", "fx5 s3 d1 n7 b6 y1", "hold 100", "save", "hold 5", "end"}));
  EXPECT_EQ(out.reports[1], (device::Report{7, 0x13, 0xFF, 0xD3, 0x57, 0x06, 0x03, 0xFF}));
  // After a colour step they hold its components.
  steps.Step(3, 1, 40);
  out.Take();
  steps.Restore(SampleLighting());
  EXPECT_EQ(out.Take()[0], "dpi2 15 0 0");
}

}  // namespace
}  // namespace pelmora::sound
