// The apply thread: failures on the way, applies asked for at the same
// time, the older families' sequences and the lighting-only write.

#include "apply/apply_fixture.h"
#include "device/apply_lock.h"
#include "device/older/older_sequence.h"

namespace pelmora::device {
namespace {

using nlohmann::json;

TEST_F(ApplyTest, UnplugDuringTheApplyReportsFailureAndStillFinishes) {
  int blocks = 0;
  // Unplugging on the third callback lets three blocks succeed and makes the fourth fail. The
  // reason names block 4, and a final progress of 0 gives four entries.
  observer_.onProgress = [&](int) {
    if (++blocks == 3) bus_.Unplug(mouse_);
  };
  ApplyThd thread(Job(BaseSettings()), observer_);
  thread.Wait();

  const ApplyOutcome& outcome = thread.outcome();
  EXPECT_EQ(outcome.status, ApplyStatus::Unplugged);
  EXPECT_EQ(outcome.blocksSent, 3);
  EXPECT_GT(outcome.blocksTotal, 3);
  EXPECT_EQ(outcome.reason.rfind("during block 4 at 0x", 0), 0u) << outcome.reason;
  ASSERT_TRUE(observer_.finished.has_value());
  EXPECT_EQ(observer_.finished->status, ApplyStatus::Unplugged);
  ASSERT_FALSE(observer_.progress.empty());
  EXPECT_EQ(observer_.progress.back(), 0);
  EXPECT_EQ(observer_.progress.size(), 4u);  // three blocks, then 0

  // The first failed report stops the blocks; the finish sequence is tried.
  auto attempts = recorder_->attempts();
  ASSERT_GE(attempts.size(), 3u);
  // The last two attempts are the finish sequence, sent even after the failure; the second of them
  // is refused by the unplugged mouse.
  EXPECT_EQ(attempts[attempts.size() - 2].bytes, (Bytes{7, 0x18, 0x10, 0, 0, 0, 0, 0}));
  EXPECT_EQ(attempts.back().bytes, (Bytes{7, 0x18, 0x00, 0, 0, 0, 0, 0}));
  EXPECT_FALSE(attempts.back().ok);
  EXPECT_FALSE(attempts[attempts.size() - 3].ok);  // the staged byte that met the unplugged mouse
  EXPECT_TRUE(attempts[attempts.size() - 4].ok);
}

TEST_F(ApplyTest, NoHandleMeansNoDevice) {
  ApplyJob job = Job(BaseSettings());
  job.handle = nullptr;
  // With no handle, nothing is sent, but the observer still gets a finish.
  ApplyOutcome outcome = RunApply(job, observer_);
  EXPECT_EQ(outcome.status, ApplyStatus::NoDevice);
  ASSERT_TRUE(observer_.finished.has_value());
  EXPECT_TRUE(recorder_->attempts().empty());
}

TEST_F(ApplyTest, TwoAppliesAtOnceRunOneAfterTheOther) {
  // A second handle on the same mouse, as a second caller would hold.
  hid::HandlePtr inner2 = sim::OpenConfigHandle(bus_, mouse_);
  ASSERT_TRUE(inner2);
  auto recorder2 = std::make_shared<RecordingHandle>(inner2);

  ApplyState a = BaseSettings();
  a.slots[0][0].keyValue = 21;
  ApplyState b = BaseSettings();
  b.slots[0][0].keyValue = 22;
  ApplyJob jobA = Job(a, 1111);
  ApplyJob jobB = Job(b, 2222);
  jobB.handle = recorder2;
  jobB.currentHandle = recorder2;

  RecordingObserver observerB;
  {
    // Leaving this block destroys both threads, after which both observers must hold a finish.
    ApplyThd first(std::move(jobA), observer_);
    ApplyThd second(std::move(jobB), observerB);
  }
  ASSERT_TRUE(observer_.finished && observer_.finished->ok());
  ASSERT_TRUE(observerB.finished && observerB.finished->ok());
  EXPECT_EQ(mouse_->violations().Total(), 0);

  auto ra = recorder_->attempts();
  auto rb = recorder2->attempts();
  ASSERT_FALSE(ra.empty());
  ASSERT_FALSE(rb.empty());
  // One ran completely before the other started.
  const bool aFirst = ra.back().at < rb.front().at;
  const bool bFirst = rb.back().at < ra.front().at;
  EXPECT_TRUE(aFirst || bFirst);
  // The mouse holds the configuration of the later one, whole.
  json d = Decoded();
  // The mouse holds the stamp and key code of whichever job ran second.
  EXPECT_EQ(d["stamp"], aFirst ? 2222 : 1111);
  EXPECT_EQ(d["profiles"][0]["keys"][0]["code"], aFirst ? 22 : 21);
}

class OlderFamilyTest : public ::testing::Test {
 protected:
  // The family comes from the plugged model, and only currentHandle is set; the lines returned are
  // what the emulated mouse logged.
  std::vector<std::string> Write(const std::string& model, const ApplyState& s) {
    auto mouse = bus_.Plug(model);
    EXPECT_TRUE(mouse);
    hid::HandlePtr handle = sim::OpenConfigHandle(bus_, mouse);
    ApplyJob job;
    job.family = mouse->model().family;
    job.currentHandle = handle;
    job.apply.SetState(s);
    RecordingObserver observer;
    EXPECT_TRUE(RunApply(job, observer).ok());
    EXPECT_TRUE(observer.finished.has_value());
    return mouse->Emitted();
  }

  // Profile 1 holds twelve chosen codes and level 2 is disabled. fireValue 4000 exercises the
  // per-family division seen in the expected lines.
  static ApplyState Settings() {
    ApplyState s;
    const int values[12] = {1, 2, 8, 11, 21, 29, 32, 37, 40, 50, 10, 16};
    for (int j = 0; j < 12; ++j) s.slots[1][j].keyValue = values[j];
    s.curProfile = 1;
    s.curDpi = 1;
    s.fireValue = 4000;
    const int gears[6] = {3, 18, 7, 1, 9, 9};
    for (int i = 0; i < 6; ++i) s.dpi[i] = Dpi(i != 2, gears[i], 0xFFFFFFFF);
    s.ledMode = 2;
    s.ledSpeedCode = LedSpeedCode(3);  // speed code 2
    return s;
  }

  sim::SimBus bus_;
};

TEST_F(OlderFamilyTest, FamilyOneSendsKeysSettingsDpiAndLighting) {
  auto lines = Write("gm3", Settings());
  std::vector<std::string> expected = {
      // v <= 9, 11, 12, 16, 21 keep their value; 8 was stored as 60 and has none.
      "assign 01 01 00 00 00 00",
      "assign 02 02 00 00 00 00",
      "assign 03 00 00 00 00 00",
      "assign 04 0B 00 00 00 00",
      "assign 05 15 00 00 00 00",
      "assign 06 00 00 00 00 00",
      "assign 07 00 00 00 00 00",
      "assign 08 00 00 00 00 00",
      "assign 09 00 00 00 00 00",
      "assign 0A 00 00 00 00 00",
      "assign 0B 00 00 00 00 00",
      "assign 0C 10 00 00 00 00",
      "assign 0D 00 00 00 00 00",
      "assign 0E 00 00 00 00 00",
      "setting 00 FA 00 00 00 00",  // 4000 / 16 = 250
      "ledblock 00 00 00 00 00 00",
      // level + (gear / 16) * 64, gear * 16 + 8 + i, enables of levels 0-3 (0b1011)
      "dpi 01 38 0B 00 00 00",
      "dpi 41 29 0B 00 00 00",
      "dpi 01 7A 0B 00 00 00",
      "dpi 01 1B 0B 00 00 00",
      // c = speed code * 256 + mode = 0x0202: (c * 16 + c / 256) mod 256 = 0x22
      "ledmode 7F 22 00 00 20 07",
  };
  // The whole sequence must match, order included.
  EXPECT_EQ(lines, expected);
}

TEST_F(OlderFamilyTest, FamilyThreeAddsTheLedPreludeBeforeEachLevel) {
  auto lines = Write("gm4", Settings());
  int preludes = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == "ledprelude 00 20 00 00 00 00") {
      ++preludes;
      ASSERT_LT(i + 1, lines.size());
      EXPECT_EQ(lines[i + 1].rfind("dpi ", 0), 0u);
    }
  }
  // Family 3 sends four of these preludes, each directly followed by a dpi line.
  EXPECT_EQ(preludes, 4);
}

TEST_F(OlderFamilyTest, FamilyZeroMapsKeysAndLightingItsOwnWay) {
  auto lines = Write("gm5", Settings());
  // Fourteen assigns, two setting lines, four dpi lines, one lighting mode and a closing level:
  // this fixes the setting at index 14, the mode at 20 and the last level at 21.
  ASSERT_EQ(lines.size(), 14u + 2 + 4 + 1 + 1);
  // 1 -> 1, 2 -> 2, 60 -> 31, 11 -> 31, 21 -> 0, 29 -> 10, 32 -> 13, 37 -> 15, 40 -> 31, 50 -> 31
  const char* keys[12] = {"01", "02", "1F", "1F", "00", "0A", "0D", "0F", "1F", "1F", "00", "00"};
  for (int i = 0; i < 12; ++i) {
    char slot[3];
    std::snprintf(slot, sizeof slot, "%02X", i + 1);
    EXPECT_EQ(lines[i], std::string("assign ") + slot + " " + keys[i] + " 00 00 00 00");
  }
  EXPECT_EQ(lines[14], "setting F4 00 00 00 00 00");  // 4000 / 8 = 500 -> low byte
  // Mode 2 -> 0x0602: (0x6020 + 6) mod 256 = 0x26.
  EXPECT_EQ(lines[20], "ledmode 7F 26 00 00 20 07");
  // The current level once more: ((gear 18 + 8) * 16 + c) mod 256.
  EXPECT_EQ(lines[21], "dpi 01 A2 00 00 00 00");
}

// The key map code of every assignment code below the macros: family 0 has
// its own table, families 1-3 keep the codes they know.
TEST(OlderFamilyKeyCodeTest, EveryCodeAsTheSequenceSendsIt) {
  // Codes 0-49; 31 stands for "left to the program".
  const int family0[50] = {0,  1,  2,  3,  4,  5,  31, 7,  31, 9,  0,  31, 31, 0,  0,  0,  0,
                           0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  10, 11, 12, 13, 14,
                           17, 16, 0,  15, 0,  0,  31, 31, 31, 31, 31, 31, 31, 31, 31, 31};
  // Every code from 0 to 49 is checked against family 0's table. Families 1 to 3 keep only 0-9,
  // 11, 12, 16 and 21, and send 0 for the rest.
  for (int v = 0; v < 50; ++v) {
    EXPECT_EQ(OlderFamilyKeyCode(0, v), family0[v]) << "family 0, code " << v;
    const bool kept = v <= 9 || v == 11 || v == 12 || v == 16 || v == 21;
    for (int family = 1; family <= 3; ++family)
      EXPECT_EQ(OlderFamilyKeyCode(family, v), kept ? v : 0) << "family " << family << ", code " << v;
  }
  // Codes of 50 and above give 31 for family 0 and 0 for family 1.
  for (int v : {50, 60, 100, 150, 170}) {
    EXPECT_EQ(OlderFamilyKeyCode(0, v), 31) << v;
    EXPECT_EQ(OlderFamilyKeyCode(1, v), 0) << v;
  }
}

TEST_F(ApplyTest, LedQuickWriteChangesOnlyTheLighting) {
  ApplyState s = BaseSettings();
  s.slots[0][0].keyValue = 21;
  // A full apply first puts key code 21 in slot 0, which the quick write must leave alone.
  ASSERT_TRUE(Apply(s).ok());
  auto before = mouse_->Memory();

  MouseApply4th apply;
  ApplyState lit = s;
  lit.ledMode = 5;
  lit.ledBrightnessCode = LedBrightnessCode(1);
  lit.ledColours[2] = Led(true, 0xFF00FF00);
  lit.dpi[1].colour = ColourNibbles(0xFF0000FF);
  lit.slots[0][0].keyValue = 3;  // not part of the lighting: stays 21 in the mouse
  apply.SetState(lit);
  ASSERT_TRUE(apply.LedQuickWrite(handle_));
  auto after = mouse_->Memory();

  json d = Decoded();
  EXPECT_EQ(d["lighting"]["mode"], 5);
  // The decoder reports brightness code 6 for the value LedBrightnessCode(1) gave.
  EXPECT_EQ(d["lighting"]["brightnessCode"], 6);
  EXPECT_EQ(d["lighting"]["colours"][2]["colour"], json::array({15, 0, 15}));
  EXPECT_EQ(d["dpi"]["levels"][1]["colour"], json::array({15, 15, 0}));
  for (unsigned a = 0; a < after.size(); ++a) {
    // Only addresses 28-29, 32-51, 58 and 62-63 may change; every other byte must be identical to
    // before.
    bool lighting = (a >= 28 && a <= 29) || (a >= 32 && a <= 51) || a == 58 || (a >= 62 && a <= 63);
    if (!lighting) {
      EXPECT_EQ(after[a], before[a]) << "address " << a;
    }
  }
  EXPECT_EQ(At(8), 21);
}

TEST_F(ApplyTest, LedQuickWriteWaitsForARunningApply) {
  // The test holds ApplyLock itself, so the quick write must block: nothing is sent within 50 ms,
  // and the reports appear only after unlock and join.
  std::unique_lock<std::mutex> held(ApplyLock());
  MouseApply4th apply;
  apply.SetState(BaseSettings());
  std::thread writer([&] { apply.LedQuickWrite(handle_); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(recorder_->attempts().empty());
  held.unlock();
  writer.join();
  EXPECT_FALSE(recorder_->attempts().empty());
}

}  // namespace
}  // namespace pelmora::device
