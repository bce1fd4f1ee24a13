/*
 * Tests the emulated mouse from the outside, using only its feature reports, button input and
 * fault settings. The helpers below build 8-byte memory-protocol reports and replay the firmware's
 * staged write sequence. The tests then check three things: what the device holds and answers,
 * which protocol breaches it counts, and what it records in Emitted() and Trace(). Most tests
 * share one gm1 mouse from the fixture. Cases that need a clean violation count or another family
 * build their own EmulatedMouse.
 */
#include "sim/emulated_mouse.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/atomic_file.h"
#include "support/temp_dir.h"

namespace pelmora::sim {
namespace {

using std::chrono::milliseconds;
using Bytes = std::vector<uint8_t>;

// Memory report layout: report id 7, command 0x18, sub-command, byte index within the block,
// 16-bit start address low byte first, one data byte, then block length minus one.
Bytes Mem(uint8_t sub, uint8_t index, uint16_t start, uint8_t data, uint8_t lengthMinus1) {
  return {7,    0x18,        sub, index, static_cast<uint8_t>(start & 0xFF), static_cast<uint8_t>(start >> 8),
          data, lengthMinus1};
}
// Callers pass the real block length and Mem stores length minus one; a 4-byte block starting at
// 0x40 is sent with a last byte of 3.
Bytes Stage(uint8_t i, uint16_t start, uint8_t d, uint8_t len) { return Mem(0x03, i, start, d, len - 1); }
Bytes Program(uint16_t start, uint8_t len) { return Mem(0x09, 0, start, 0, len - 1); }
Bytes End(uint16_t start = 0) { return Mem(0x00, 0, start, 0, 0); }
Bytes Save() { return Mem(0x10, 0, 0, 0, 0); }
// Selects the bytes at start for the next 8-byte get; the index must fall inside the len-byte
// block, as the violation cases check.
Bytes Select(uint8_t i, uint16_t start, uint8_t len) { return Mem(0x05, i, start, 0, len - 1); }

class EmulatedMouseTest : public ::testing::Test {
 protected:
  EmulatedMouse mouse_{*FindModel("gm1")};

  // ASSERT inside a helper only returns from the helper, so a failed send stops WriteBlock or
  // ReadByte but not the calling test.
  void Send(const Bytes& r) { ASSERT_TRUE(mouse_.SetFeature(r)); }
  // A block the way the firmware wants it: staged bytes, 4 ms, program, 12 ms, end.
  void WriteBlock(uint16_t start, const Bytes& data) {
    // Every staged report carries the whole block's start and length; only the index and data byte
    // change from one report to the next.
    const auto n = static_cast<uint8_t>(data.size());
    for (uint8_t i = 0; i < n; ++i) Send(Stage(i, start, data[i], n));
    std::this_thread::sleep_for(milliseconds(4));
    Send(Program(start, n));
    std::this_thread::sleep_for(milliseconds(12));
    Send(End(start));
  }
  // The address is selected as a 1-byte block, and the following 8-byte get returns that byte at
  // position 1.
  uint8_t ReadByte(uint16_t address) {
    Send(Select(0, address, 1));
    Bytes get(8, 0);
    get[0] = 7;
    EXPECT_EQ(mouse_.GetFeature(get), 8);
    return get[1];
  }
};

TEST_F(EmulatedMouseTest, ModelsMatchTheDeviceList) {
  ASSERT_EQ(Models().size(), 5u);
  const Model* gm4 = FindModel("gm4");
  ASSERT_NE(gm4, nullptr);
  EXPECT_EQ(gm4->vid, 0x30FA);
  EXPECT_EQ(gm4->pid, 0x1444);
  EXPECT_EQ(gm4->product, "TRV_OKA-GM4");
  EXPECT_EQ(gm4->family, 3);
  EXPECT_EQ(gm4->devFolder, "MouseE");
  EXPECT_TRUE(FindModel("gm1")->phoneLink);
  EXPECT_FALSE(FindModel("gm2")->phoneLink);
  EXPECT_EQ(FindModel("kb1"), nullptr);
}

TEST_F(EmulatedMouseTest, ProgrammedBlockIsReadBackAndActiveAfterSave) {
  WriteBlock(0x40, {1, 2, 3, 4});
  EXPECT_EQ(ReadByte(0x42), 3);
  // Memory() is the active copy; ReadByte could already see 3 through the select/get path while
  // the active byte stays 0 until Save and End.
  EXPECT_EQ(mouse_.Memory()[0x42], 0) << "not active before the save";
  Send(Save());
  std::this_thread::sleep_for(milliseconds(5));
  Send(End());
  EXPECT_EQ(mouse_.Memory()[0x40], 1);
  EXPECT_EQ(mouse_.Memory()[0x43], 4);
  EXPECT_EQ(mouse_.violations().Total(), 0);
}

TEST_F(EmulatedMouseTest, StagedBytesEndedWithoutProgrammingAreDropped) {
  // The stamp is two bytes at 0x0F80, read low byte first: 0x34 then 0x12 gives 0x1234.
  WriteBlock(0x0F80, {0x34, 0x12});
  EXPECT_EQ(mouse_.Stamp(), 0x1234);
  Send(Stage(0, 0x0F80, 0, 2));
  Send(Stage(1, 0x0F80, 0, 2));
  Send(End(0x0F80));
  EXPECT_EQ(mouse_.Stamp(), 0x1234);
  EXPECT_EQ(mouse_.violations().Total(), 0);
}

struct ViolationCase {
  const char* name;
  std::vector<Bytes> reports;  // sent back to back, no waits
  // Pointer to the Violations field this case should raise, so one loop can check a different
  // counter per case.
  int Violations::*counter;
};

TEST_F(EmulatedMouseTest, ProtocolBreachesAreCounted) {
  // Start 30 with length 4 covers 30..33 and crosses 32. Index 2 is outside a 2-byte block, both
  // when staged and when selected. Programming straight after staging skips the 4 ms wait. Start
  // 0x1000 lies past the memory.
  const ViolationCase cases[] = {
      {"block crossing 32", {Stage(0, 30, 1, 4)}, &Violations::blockCrossesBoundary},
      {"index outside block", {Stage(2, 0x20, 1, 2)}, &Violations::indexOutsideBlock},
      {"read index outside block", {Select(3, 0x20, 2)}, &Violations::indexOutsideBlock},
      {"program too soon", {Stage(0, 0x20, 1, 1), Program(0x20, 1)}, &Violations::programTooSoon},
      {"beyond memory", {Stage(0, 0x1000, 1, 1)}, &Violations::outsideMemory},
  };
  for (const auto& c : cases) {
    // A new mouse per case keeps the counts of earlier cases out of Total().
    EmulatedMouse mouse(*FindModel("gm2"));
    for (const auto& r : c.reports) ASSERT_TRUE(mouse.SetFeature(r)) << c.name;
    const Violations v = mouse.violations();
    EXPECT_EQ(v.*c.counter, 1) << c.name;
    EXPECT_EQ(v.Total(), 1) << c.name;
  }
}

TEST_F(EmulatedMouseTest, EndTooSoonAfterProgramming) {
  Send(Stage(0, 0x20, 1, 1));
  std::this_thread::sleep_for(milliseconds(4));
  Send(Program(0x20, 1));
  // The 4 ms wait before programming was kept, but the 12 ms wait before End was skipped, so only
  // endTooSoon rises.
  Send(End(0x20));
  EXPECT_EQ(mouse_.violations().endTooSoon, 1);
  EXPECT_EQ(mouse_.violations().Total(), 1);
  // Only the first end after programming is timed.
  Send(End());
  EXPECT_EQ(mouse_.violations().Total(), 1);
}

struct IdentityCase {
  const char* key;
  uint8_t byte16;
  bool phoneSignature;
};

TEST_F(EmulatedMouseTest, IdentityAnswersPerFamily) {
  const IdentityCase cases[] = {
      {"gm1", 0x04, true},  {"gm2", 0x04, false}, {"gm3", 0x00, false},
      {"gm4", 0x03, false}, {"gm5", 0x00, false},
  };
  for (const auto& c : cases) {
    EmulatedMouse mouse(*FindModel(c.key));
    Bytes get(32, 0);
    get[0] = 7;
    ASSERT_EQ(mouse.GetFeature(get), 32) << c.key;
    EXPECT_EQ(get[0], 7) << c.key;
    EXPECT_EQ(get[16], c.byte16) << c.key;
    // The signature needs all of these: bits 1-3 of byte 3 equal to 8 or 6, bytes 17 and 18 equal
    // to 0x5A and 0xA5, byte 15 equal to 0x10, and bit 0 of byte 6 set. Only gm1 should show it,
    // which matches its phoneLink flag in the model list.
    const bool signature = ((get[3] & 0x0E) == 8 || (get[3] & 0x0E) == 6) && get[17] == 0x5A &&
                           get[18] == 0xA5 && get[15] == 0x10 && (get[6] & 1);
    EXPECT_EQ(signature, c.phoneSignature) << c.key;
  }
}

TEST_F(EmulatedMouseTest, EightByteGetReportsTheProfile) {
  mouse_.SetProfile(2);
  Bytes get(8, 0);
  get[0] = 7;
  ASSERT_EQ(mouse_.GetFeature(get), 8);
  // The profile set with SetProfile is reported in bits 2-3 of byte 6 of the short answer.
  EXPECT_EQ((get[6] >> 2) & 3, 2);
}

TEST_F(EmulatedMouseTest, MalformedReportsFail) {
  // Rejected sets: a wrong report id, a 3-byte report and an empty one. None of them may add a
  // line to Emitted().
  EXPECT_FALSE(mouse_.SetFeature(Bytes{6, 0x15, 4, 0, 0, 0, 0, 0}));
  EXPECT_FALSE(mouse_.SetFeature(Bytes{7, 0x15, 4}));
  EXPECT_FALSE(mouse_.SetFeature(Bytes{}));
  Bytes shortGet{7, 0, 0};
  EXPECT_EQ(mouse_.GetFeature(shortGet), -1);
  Bytes wrongId(8, 0);
  wrongId[0] = 3;
  EXPECT_EQ(mouse_.GetFeature(wrongId), -1);
  EXPECT_EQ(mouse_.GetFeature({}), -1);
  EXPECT_TRUE(mouse_.Emitted().empty());
  // A get longer than the longest report is answered with 32 bytes.
  Bytes longGet(64, 0);
  longGet[0] = 7;
  EXPECT_EQ(mouse_.GetFeature(longGet), 32);
}

TEST_F(EmulatedMouseTest, CommandsAreRecordedAsEmitted) {
  // Each line names the command followed by its bytes in hex. For example, move reads two signed
  // 16-bit values high byte first: FF FB is -5 and 00 03 is 3. Buttons keeps only byte 3, and
  // unknown commands also print the command byte.
  const std::pair<Bytes, std::string> cases[] = {
      {{7, 0x15, 4, 5, 0, 0, 0, 0}, "key 04 05 00 00 00 00"},
      {{7, 0x16, 9, 0xFE, 9, 9, 9, 9}, "buttons FE"},
      {{7, 0x0B, 0xFF, 0xFB, 0x00, 0x03, 0, 0}, "move -5 3"},
      {{7, 0x17, 0x00, 0xE9, 0, 0, 0, 0}, "consumer 00E9"},
      {{7, 0x09, 1, 0x58, 0x0F, 0, 0, 0}, "dpi 01 58 0F 00 00 00"},
      {{7, 0x10, 3, 2, 0, 0, 0, 0}, "assign 03 02 00 00 00 00"},
      {{7, 0x11, 0, 0, 0, 0, 0, 0}, "ledblock 00 00 00 00 00 00"},
      {{7, 0x12, 0, 0x32, 0, 0, 0, 0}, "setting 00 32 00 00 00 00"},
      {{7, 0x13, 0x7F, 0x30, 0, 0, 0x20, 0x07}, "ledmode 7F 30 00 00 20 07"},
      {{7, 0x14, 0x45, 0x12, 0, 0, 0, 0}, "ledcolor 45 12 00 00 00 00"},
      {{7, 0x1C, 0, 0x20, 0, 0, 0, 0}, "ledprelude 00 20 00 00 00 00"},
      {{7, 0x42, 1, 2, 3, 4, 5, 6}, "unknown 42 01 02 03 04 05 06"},
  };
  std::vector<std::string> expected;
  for (const auto& [report, line] : cases) {
    Send(report);
    expected.push_back(line);
  }
  EXPECT_EQ(mouse_.Emitted(), expected);
}

TEST_F(EmulatedMouseTest, OlderFamilyHasNoMemoryProtocol) {
  EmulatedMouse mouse(*FindModel("gm3"));
  // Family gm3 treats command 0x18 as an unknown command, so staging and programming leave the
  // stamp at 0 and only add Emitted lines.
  ASSERT_TRUE(mouse.SetFeature(Stage(0, 0x0F80, 9, 1)));
  ASSERT_TRUE(mouse.SetFeature(Program(0x0F80, 1)));
  EXPECT_EQ(mouse.Stamp(), 0);
  EXPECT_EQ(mouse.Emitted().size(), 2u);
  EXPECT_EQ(mouse.Emitted()[0], "unknown 18 03 00 80 0F 09 00");
}

TEST_F(EmulatedMouseTest, ButtonsEmitInputReportSix) {
  int wakeups = 0;
  mouse_.SetInputListener([&] { ++wakeups; });
  EXPECT_TRUE(mouse_.Press(3));
  EXPECT_TRUE(mouse_.Release(3));
  EXPECT_TRUE(mouse_.PressDpi(7, 5));
  EXPECT_TRUE(mouse_.Release(7));
  // Buttons 0 and 15 are rejected without queuing a report or calling the listener, which is why
  // wakeups stays at 4.
  EXPECT_FALSE(mouse_.Press(0));
  EXPECT_FALSE(mouse_.Press(15));
  EXPECT_EQ(wakeups, 4);

  // Byte 1 is 240 plus the button number (3 gives 243). Byte 2 holds the DPI value from PressDpi,
  // and 0x80 is set on release.
  const Bytes expected[] = {
      {6, 243, 0x00, 0, 0, 0, 0, 0},
      {6, 243, 0x80, 0, 0, 0, 0, 0},
      {6, 247, 0x05, 0, 0, 0, 0, 0},
      {6, 247, 0x85, 0, 0, 0, 0, 0},
  };
  for (const auto& e : expected) {
    Bytes buf(8, 0);
    ASSERT_EQ(mouse_.ReadInput(buf, 0), 8);
    EXPECT_EQ(buf, e);
  }
  EXPECT_FALSE(mouse_.HasInput());
  Bytes buf(8, 0);
  // With the queue empty, a 1 ms timeout returns 0 rather than -1.
  EXPECT_EQ(mouse_.ReadInput(buf, 1), 0) << "timeout";
}

TEST_F(EmulatedMouseTest, ShortInputBufferFailsAndKeepsTheReport) {
  mouse_.Press(1);
  Bytes small(4, 0);
  // A buffer shorter than the report fails without dequeuing it, so the next read with a larger
  // buffer still gets all 8 bytes.
  EXPECT_EQ(mouse_.ReadInput(small, 0), -1);
  EXPECT_TRUE(mouse_.HasInput());
  Bytes buf(64, 0);
  EXPECT_EQ(mouse_.ReadInput(buf, 0), 8);
}

TEST_F(EmulatedMouseTest, UnplugWakesABlockedReadAndFailsEverything) {
  int result = 0;
  // A timeout of -1 blocks until a report arrives or the mouse is unplugged.
  std::thread reader([&] {
    Bytes buf(8, 0);
    result = mouse_.ReadInput(buf, -1);
  });
  std::this_thread::sleep_for(milliseconds(20));
  mouse_.Unplug();
  reader.join();
  EXPECT_EQ(result, -1);
  EXPECT_FALSE(mouse_.plugged());
  EXPECT_FALSE(mouse_.SetFeature(Bytes{7, 0x15, 0, 0, 0, 0, 0, 0}));
  Bytes get(8, 0);
  get[0] = 7;
  EXPECT_EQ(mouse_.GetFeature(get), -1);
  EXPECT_FALSE(mouse_.Press(1));
}

TEST_F(EmulatedMouseTest, InjectedFaults) {
  // failSetsAfter 1 lets the first set through and fails the next; -1 below is used to turn this
  // off again.
  mouse_.SetFaults({.failGets = false, .shortGet = 0, .failSetsAfter = 1});
  EXPECT_TRUE(mouse_.SetFeature(Bytes{7, 0x11, 0, 0, 0, 0, 0, 0}));
  EXPECT_FALSE(mouse_.SetFeature(Bytes{7, 0x11, 0, 0, 0, 0, 0, 0}));
  // shortGet 4 makes a 32-byte get report only 4 bytes.
  mouse_.SetFaults({.failGets = false, .shortGet = 4, .failSetsAfter = -1});
  Bytes get(32, 0);
  get[0] = 7;
  EXPECT_EQ(mouse_.GetFeature(get), 4);
  mouse_.SetFaults({.failGets = true});
  EXPECT_EQ(mouse_.GetFeature(get), -1);
}

TEST_F(EmulatedMouseTest, TraceRecordsEveryReportAndIsWritten) {
  Send({7, 0x17, 0x00, 0xE2, 0, 0, 0, 0});
  Bytes get(8, 0);
  get[0] = 7;
  mouse_.GetFeature(get);
  mouse_.Press(2);
  const auto trace = mouse_.Trace();
  ASSERT_EQ(trace.size(), 3u);
  EXPECT_EQ(trace[0].direction, TraceEntry::Direction::SetFeature);
  EXPECT_EQ(trace[0].bytes, (Bytes{7, 0x17, 0x00, 0xE2, 0, 0, 0, 0}));
  EXPECT_EQ(trace[1].direction, TraceEntry::Direction::GetFeature);
  EXPECT_EQ(trace[2].direction, TraceEntry::Direction::Input);
  // Timestamps follow the call order, so they never decrease.
  EXPECT_LE(trace[0].micros, trace[1].micros);
  EXPECT_LE(trace[1].micros, trace[2].micros);

  pelmora::testing::TempDir dir;
  ASSERT_TRUE(mouse_.WriteTrace(dir / "trace.txt"));
  std::string text;
  ASSERT_TRUE(platform::ReadFile(dir / "trace.txt", text));
  EXPECT_NE(text.find(" set 07 17 00 E2 00 00 00 00\n"), std::string::npos) << text;
  // Hex is uppercase; F2 is 242, which is the Press(2) report.
  EXPECT_NE(text.find(" input 06 F2 00 00 00 00 00 00\n"), std::string::npos) << text;
  EXPECT_FALSE(mouse_.WriteTrace(dir / "missing/trace.txt"));
}

}  // namespace
}  // namespace pelmora::sim
