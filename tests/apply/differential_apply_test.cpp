// Writing only what changed, reading back what was written, and failures
// that say why: through the apply thread's body into emulated mice.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "apply/apply_fixture.h"
#include "device/family4/image_cache.h"
#include "platform/atomic_file.h"
#include "support/temp_dir.h"

namespace pelmora::device {
namespace {

// The model name serves two purposes: it is the image cache key, and it is the stem of the cache
// file "apply/MouseA.json". The tests that disturb the cache rebuild that path relative to the
// current folder.
constexpr const char* kModel = "MouseA";

// The image cache lives in the data root, the current folder.
class DifferentialApplyTest : public ApplyTest {
 protected:
  // The base setup runs first so that dir_ and the emulated mouse exist before the working folder
  // moves into the temporary directory.
  void SetUp() override {
    ApplyTest::SetUp();
    // The old folder is saved before chdir so TearDown can return to it; otherwise later tests
    // would run inside a directory that dir_ removes.
    oldCwd_ = std::filesystem::current_path();
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  }
  void TearDown() override { ASSERT_EQ(chdir(oldCwd_.c_str()), 0); }

  // Setting imageCacheKey makes the apply consult and refresh the cached image for kModel. Each
  // call should pass a new stamp so the cache and the mouse can be told apart.
  ApplyOutcome Write(const ApplyState& s, uint16_t stamp, bool verify = false) {
    ApplyJob job = Job(s, stamp);
    job.imageCacheKey = kModel;
    job.verify = verify;
    return RunApply(std::move(job), observer_);
  }

  // Blocks (start addresses) the last apply sent, from the recorder.
  std::vector<unsigned> ProgrammedBlocks(size_t fromAttempt) const {
    // Only reports recorded from fromAttempt onward are counted. Callers take
    // recorder_->attempts().size() just before the Write they want to inspect.
    std::vector<unsigned> starts;
    auto attempts = recorder_->attempts();
    for (size_t i = fromAttempt; i < attempts.size(); ++i) {
      const Bytes& r = attempts[i].bytes;
      // The start address is little-endian in bytes 4 and 5: bytes 0x80 and 0x0F give 0x0F80.
      if (r[1] == 0x18 && r[2] == 0x09) starts.push_back(r[4] | r[5] << 8);
    }
    return starts;
  }

  pelmora::testing::TempDir dir_;
  std::filesystem::path oldCwd_;
};

using Edit = std::function<void(ApplyState&)>;

struct EditSequence {
  const char* name;
  std::vector<Edit> edits;  // one apply after each
};

TEST_F(DifferentialApplyTest, ASequenceOfChangedWritesLeavesWhatOneFullWriteLeaves) {
  const Edit dpi = [](ApplyState& s) { s.dpi[2].gear = 11; };
  const Edit colour = [](ApplyState& s) { s.ledColours[4] = Led(true, 0xFF123456); };
  const Edit key = [](ApplyState& s) { s.slots[2][5].keyValue = 33; };
  const Edit macro = [](ApplyState& s) {
    s.slots[1][3].keyValue = 60;
    s.slots[1][3].macro = MakeMacro(1, 3, {{1, 4, 0, 0, 30}, {0, 4, 0, 0, 30}});
  };
  const Edit longerMacro = [](ApplyState& s) {
    s.slots[1][3].macro =
        MakeMacro(2, 1, {{1, 5, 0, 0, 10}, {0, 5, 0, 0, 10}, {1, 6, 0, 0, 10}, {0, 6, 0, 0, 9}});
  };
  const Edit noMacro = [](ApplyState& s) {
    s.slots[1][3].keyValue = 2;
    s.slots[1][3].macro.reset();
  };
  const Edit profileAndPolling = [](ApplyState& s) {
    s.curProfile = 3;
    s.pollingCode = PollingCode(2);
  };
  const Edit nothing = [](ApplyState&) {};
  const EditSequence cases[] = {
      {"one DPI level", {dpi}},
      {"lighting then keys", {colour, key}},
      {"a macro grows, then goes", {macro, longerMacro, noMacro}},
      {"the same profile twice", {nothing, nothing}},
      {"everything in turn", {profileAndPolling, dpi, macro, colour, key, longerMacro}},
  };
  // Stamps keep rising across cases (101, 102, ...) so no apply reuses a stamp the cache or the
  // mouse already holds.
  uint16_t stamp = 100;
  for (const EditSequence& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case restarts from the base settings and first writes them whole, so the cache holds an
    // image before any edit is applied.
    ApplyState s = BaseSettings();
    ASSERT_TRUE(Write(s, ++stamp).ok());
    for (const Edit& edit : c.edits) {
      edit(s);
      ApplyOutcome outcome = Write(s, ++stamp);
      ASSERT_TRUE(outcome.ok()) << outcome.reason;
      // This is expected even for the empty edit: an unchanged profile still goes through the
      // differential path.
      EXPECT_TRUE(outcome.differential);
    }
    // A mouse that never saw the earlier profiles, written whole.
    auto other = bus_.Plug("gm1");
    ASSERT_TRUE(other);
    RecordingObserver observer;
    // The reference mouse gets the same final stamp, so its stamp bytes can match. Because this
    // job is built with Job rather than Write, it carries no imageCacheKey.
    ApplyJob full = Job(s, stamp);
    full.handle = full.currentHandle = sim::OpenConfigHandle(bus_, other);
    ASSERT_TRUE(RunApply(std::move(full), observer).ok());
    auto mine = mouse_->Memory(), theirs = other->Memory();
    // The decoded views must agree, though the decoder may ignore some bytes; the loop below
    // checks those.
    EXPECT_EQ(sim::DecodeConfiguration(mine), sim::DecodeConfiguration(theirs));
    // Byte for byte wherever the image has a byte.
    MouseApply4th apply;
    apply.SetState(s);
    apply.SetRandomNum(stamp);
    // Every address the full image defines must hold the same byte on the mouse that only ever
    // received differences.
    for (const auto& [address, byte] : apply.BuildImage().image) ASSERT_EQ(mine[address], byte) << address;
    EXPECT_EQ(mouse_->violations().Total(), 0);
    // Unplugging the reference mouse lets the next case plug a fresh one.
    bus_.Unplug(other);
  }
}

TEST_F(DifferentialApplyTest, OneDpiChangeWritesItsBlockAndTheStamp) {
  ApplyState s = BaseSettings();
  ASSERT_TRUE(Write(s, 1).ok());
  const size_t before = recorder_->attempts().size();
  s.dpi[1].gear = 9;
  ApplyOutcome outcome = Write(s, 2);
  ASSERT_TRUE(outcome.ok()) << outcome.reason;
  // Gears of levels 0/1 share byte 21: that block, and the stamp.
  EXPECT_EQ(ProgrammedBlocks(before), (std::vector<unsigned>{21, kStampAddress}));
  EXPECT_EQ(mouse_->Stamp(), 2);
}

TEST_F(DifferentialApplyTest, WhatTheMouseMayNotHoldIsWrittenWhole) {
  struct Case {
    const char* name;
    std::function<void(sim::EmulatedMouse&)> disturb;
  };
  const Case cases[] = {
      {"written elsewhere since",
       [](sim::EmulatedMouse& mouse) {
         auto m = mouse.Memory();
         // Changing the stamp on the mouse makes it disagree with the stamp stored in the cache
         // file.
         m[kStampAddress] = 0x77;
         mouse.LoadMemory(m);
       }},
      {"no file",
       [](sim::EmulatedMouse&) { std::filesystem::remove(std::string("apply/") + kModel + ".json"); }},
      {"damaged file",
       [](sim::EmulatedMouse&) {
         const std::string path = std::string("apply/") + kModel + ".json";
         std::string text;
         ASSERT_TRUE(platform::ReadFile(path, text));
         // XOR 1 flips the low bit of the first character of the "bytes" value. This keeps the
         // file parseable but makes its content wrong.
         text[text.find("\"bytes\":\"") + 9] ^= 1;  // still JSON, other bytes
         ASSERT_TRUE(platform::WriteFileAtomic(path, text));
       }},
      {"not JSON",
       [](sim::EmulatedMouse&) {
         // This leaves the file truncated and no longer valid JSON.
         ASSERT_TRUE(platform::WriteFileAtomic(std::string("apply/") + kModel + ".json", "{\"stamp\": 3,"));
       }},
  };
  uint16_t stamp = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ApplyState s = BaseSettings();
    // A whole write before each disturbance recreates the cache file that the previous case
    // removed or damaged.
    ASSERT_TRUE(Write(s, ++stamp).ok());
    c.disturb(*mouse_);
    // A single real change gives the second apply something to write, so a whole write can be told
    // apart from a differential one.
    s.fireValue += 8;
    const size_t before = recorder_->attempts().size();
    ApplyOutcome outcome = Write(s, ++stamp);
    ASSERT_TRUE(outcome.ok()) << outcome.reason;
    EXPECT_FALSE(outcome.differential);
    // A whole write sends every block of the image. More than ten blocks rules out a small
    // differential write that happens to match blocksTotal.
    EXPECT_EQ(ProgrammedBlocks(before).size(), static_cast<size_t>(outcome.blocksTotal));
    EXPECT_GT(outcome.blocksTotal, 10);
  }
}

TEST_F(DifferentialApplyTest, AReplacedMouseOfTheSameModelIsWrittenWhole) {
  ApplyState s = BaseSettings();
  ASSERT_TRUE(Write(s, 5).ok());
  bus_.Unplug(mouse_);
  mouse_ = bus_.Plug("gm1");
  // Both recorder_ and handle_ must point at the new mouse's handle, or Write would still talk to
  // the unplugged one.
  recorder_ = std::make_shared<RecordingHandle>(sim::OpenConfigHandle(bus_, mouse_));
  handle_ = recorder_;
  s.curDpi = 2;
  ApplyOutcome outcome = Write(s, 6);
  ASSERT_TRUE(outcome.ok());
  EXPECT_FALSE(outcome.differential);
  auto memory = mouse_->Memory();
  // Only curDpi changed, yet fireValue from the base settings reaches the new mouse, which shows
  // the image was sent whole.
  EXPECT_EQ(sim::DecodeConfiguration(memory)["fireValue"], Decoded()["fireValue"]);
  EXPECT_EQ(Decoded()["dpi"]["current"], 2);
  EXPECT_EQ(Decoded()["valid"], true);
}

TEST_F(DifferentialApplyTest, ALightingWriteInBetweenIsUndoneByTheNextApply) {
  ApplyState s = BaseSettings();
  ASSERT_TRUE(Write(s, 1).ok());
  ApplyState lit = s;
  lit.ledMode = 5;
  lit.ledColours[2] = Led(true, 0xFF00FF00);
  MouseApply4th quick;
  quick.SetState(lit);
  // The quick write changes the mouse's lighting outside RunApply, so the cached image no longer
  // describes the mouse.
  ASSERT_TRUE(quick.LedQuickWrite(handle_, kModel));
  // Back to the profile's lighting, with one other change.
  s.fireValue = 160;
  ApplyOutcome outcome = Write(s, 2);
  ASSERT_TRUE(outcome.ok()) << outcome.reason;
  EXPECT_TRUE(outcome.differential);
  MouseApply4th apply;
  apply.SetState(s);
  apply.SetRandomNum(2);
  auto memory = mouse_->Memory();
  // Every image byte, including the lighting, must be back to the profile's values even though the
  // write was differential.
  for (const auto& [address, byte] : apply.BuildImage().image) ASSERT_EQ(memory[address], byte) << address;
}

TEST_F(DifferentialApplyTest, AFailedWriteForgetsTheImageSoTheNextOneIsWhole) {
  ApplyState s = BaseSettings();
  ASSERT_TRUE(Write(s, 1).ok());
  // After ten set reports succeed the next one fails, which lands the failure inside block
  // programming.
  mouse_->SetFaults({.failSetsAfter = 10});  // the stamp read takes 6
  s.fireValue = 400;
  s.dpi[0].gear = 2;
  // The three edits touch different parts of the image, so the failed write has more than one
  // block to send.
  s.slots[3][0].keyValue = 7;
  ASSERT_FALSE(Write(s, 2).ok());
  mouse_->SetFaults({});
  ApplyOutcome outcome = Write(s, 3);
  ASSERT_TRUE(outcome.ok());
  // A whole write here shows the failed apply dropped the cached image instead of keeping a stale
  // one.
  EXPECT_FALSE(outcome.differential);
}

TEST_F(DifferentialApplyTest, VerifiedWriteReadsBackAndNamesWhatStaysWrong) {
  struct Case {
    const char* name;
    sim::Faults faults;
    ApplyStatus status;
    int rewritten;
  };
  const Case cases[] = {
      {"sound mouse", {}, ApplyStatus::Done, 0},
      {"one bad programming", {.corruptAddress = 0x1E, .corruptOnce = true}, ApplyStatus::Done, 1},
      {"a byte that never holds", {.corruptAddress = 0x1E}, ApplyStatus::VerifyFailed, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without a cache file, every case starts from a whole write, so the same blocks are
    // programmed in each case.
    std::filesystem::remove(std::string("apply/") + kModel + ".json");  // a whole write each time
    mouse_->SetFaults(c.faults);
    ApplyState s = BaseSettings();
    ApplyOutcome outcome = Write(s, 0x4321, true);
    // Faults are cleared before the checks so that the later reads of At() see real memory.
    mouse_->SetFaults({});
    EXPECT_EQ(outcome.status, c.status) << outcome.reason;
    // A one-off corruption costs one rewrite and ends Done. A byte that never holds is rewritten
    // once and then reported as VerifyFailed.
    EXPECT_EQ(outcome.blocksRewritten, c.rewritten);
    if (c.status == ApplyStatus::VerifyFailed) {
      EXPECT_EQ(outcome.mismatched, (std::vector<uint16_t>{0x1E}));
      EXPECT_NE(outcome.reason.find("0x001E"), std::string::npos) << outcome.reason;
      // The next apply cannot trust what the mouse holds.
      EXPECT_FALSE(std::filesystem::exists(std::string("apply/") + kModel + ".json"));
    } else {
      // The polling byte is checked as a known value that the verified write must leave in place.
      EXPECT_EQ(At(30), 7) << "polling code";
    }
    EXPECT_EQ(mouse_->violations().Total(), 0);
  }
}

TEST_F(ApplyTest, FailuresSayWhereAndWhy) {
  MouseApply4th apply;
  apply.SetState(BaseSettings());
  // The blocks are derived from the same image the apply will send, so the report count below
  // matches what goes on the wire.
  const std::vector<Block> blocks = SplitBlocks(apply.BuildImage().image);
  ASSERT_GT(blocks.size(), 4u);
  // Three whole blocks (n staged bytes, program, end), then 4 staged bytes of the 4th.
  int reports = 4;
  // With first blocks of 2, 25 and 32 bytes, reports = 4 + 4 + 27 + 34 = 69. The next set after
  // those is the fifth staging report of block 4, shown as "staging byte 4".
  for (int b = 0; b < 3; ++b) reports += static_cast<int>(blocks[b].data.size()) + 2;
  char at[8];
  // The address is formatted as "0x" plus four upper-case hex digits, such as "0x00A0"; eight
  // chars fit those six and the terminator.
  std::snprintf(at, sizeof at, "0x%04X", blocks[3].address);
  struct Case {
    const char* name;
    sim::Faults faults;
    ApplyStatus status;
    std::string reason;
  };
  const Case cases[] = {
      {"the mouse refuses a report",
       {.failSetsAfter = reports},
       ApplyStatus::TransferFailed,
       std::string("block 4 at ") + at + ": staging byte 4: Input/output error"},
      {"the mouse goes away",
       {.unplugAfterSets = reports},
       ApplyStatus::Unplugged,
       std::string("during block 4 at ") + at},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mouse_->SetFaults(c.faults);
    ApplyOutcome outcome = Apply(BaseSettings());
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.reason, c.reason);
    // Only blocks whose end report went through count as sent, so block 4 is not included.
    EXPECT_EQ(outcome.blocksSent, 3);
    EXPECT_TRUE(PartlyWritten(outcome.status));
  }
  // The last case leaves the mouse unplugged.
  EXPECT_FALSE(mouse_->plugged());
}

}  // namespace
}  // namespace pelmora::device
