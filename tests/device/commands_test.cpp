/*
 * Drives the report builders and senders against SimDeviceTest's emulated mouse, checking the
 * exact reports, their spacing in time and the resulting memory. A block write stages each byte
 * with sub-op 0x03, programs with 0x09 and ends with 0x00, and Finish adds 0x10 then 0x00. A stamp
 * read stages zeros, reads with 0x05 and never programs. The emulator counts protocol violations,
 * which each well-formed sequence leaves at zero. The last tests check single reports built
 * without a device.
 */
#include "device/commands.h"

#include <gtest/gtest.h>

#include <numeric>

#include "device/sim_device_fixture.h"

namespace pelmora::device {
namespace {

using CommandsTest = SimDeviceTest;
using Bytes = std::vector<uint8_t>;

TEST_F(CommandsTest, OneByteBlockAtTheStampAddress) {
  const uint8_t d = 0xAB;
  ASSERT_TRUE(BlockWrite(handle_, 0x0F80, std::span(&d, 1)));
  // Each report is 7, 0x18, the sub-op, the byte index, the address low then high, the data byte
  // and the length minus one. One byte at 0x0F80 therefore gives 0x80, 0x0F and a final 0.
  const std::vector<Bytes> expected = {
      {7, 0x18, 0x03, 0, 0x80, 0x0F, 0xAB, 0},
      {7, 0x18, 0x09, 0, 0x80, 0x0F, 0, 0},
      {7, 0x18, 0x00, 0, 0x80, 0x0F, 0, 0},
  };
  EXPECT_EQ(Sent(), expected);
  const auto t = SentTimes();
  // Times are in microseconds: at least 4000 from staging to program and at least 12000 from
  // program to end.
  EXPECT_GE(t[1] - t[0], 4000);
  EXPECT_GE(t[2] - t[1], 12000);
  EXPECT_EQ(mouse_->Programmed()[0x0F80], 0xAB);
  EXPECT_EQ(mouse_->violations().Total(), 0);
}

TEST_F(CommandsTest, FullBlockThenFinishBecomesTheActiveConfiguration) {
  Bytes data(32);
  std::iota(data.begin(), data.end(), uint8_t{100});
  ASSERT_TRUE(BlockWrite(handle_, 0x40, data));
  Finish(handle_);

  const auto sent = Sent();
  // 32 stage reports, one program and one end report, then the two reports of Finish.
  ASSERT_EQ(sent.size(), 32u + 2 + 2);
  for (uint8_t i = 0; i < 32; ++i)
    EXPECT_EQ(sent[i], (Bytes{7, 0x18, 0x03, i, 0x40, 0x00, uint8_t(100 + i), 31}));
  EXPECT_EQ(sent[32], (Bytes{7, 0x18, 0x09, 0, 0x40, 0x00, 0, 31}));
  EXPECT_EQ(sent[33], (Bytes{7, 0x18, 0x00, 0, 0x40, 0x00, 0, 0}));
  EXPECT_EQ(sent[34], (Bytes{7, 0x18, 0x10, 0, 0, 0, 0, 0}));
  EXPECT_EQ(sent[35], (Bytes{7, 0x18, 0x00, 0, 0, 0, 0, 0}));
  const auto t = SentTimes();
  EXPECT_GE(t[35] - t[34], 5000);

  const auto memory = mouse_->Memory();
  EXPECT_TRUE(std::equal(data.begin(), data.end(), memory.begin() + 0x40));
  EXPECT_EQ(mouse_->violations().Total(), 0);
}

TEST_F(CommandsTest, BlockWriteRefusesWhatTheDeviceWouldMisplace) {
  struct Case {
    const char* name;
    uint16_t address;
    size_t length;
    bool nullHandle;
  };
  // A block must hold 1 to 32 bytes inside one 32-byte-aligned span, so 0x1F plus 2 bytes reaches
  // 0x20 and is refused. A null handle is refused too, and none of these cases sends anything.
  const Case cases[] = {
      {"empty", 0x20, 0, false},
      {"longer than 32", 0x20, 33, false},
      {"crosses a multiple of 32", 0x1F, 2, false},
      {"no handle", 0x20, 4, true},
  };
  for (const auto& c : cases) {
    const Bytes data(c.length, 1);
    EXPECT_FALSE(BlockWrite(c.nullHandle ? nullptr : handle_, c.address, data)) << c.name;
  }
  EXPECT_TRUE(Sent().empty());
}

TEST_F(CommandsTest, BlockWriteStopsAtTheFirstFailedReport) {
  const Bytes data(5, 9);
  // Five bytes give five stage reports, so set 6 is the program report and set 7 the end report.
  // The sets count equals failAt, proving nothing follows a failure.
  for (int failAt : {3, 6, 7}) {  // a staged byte, the program report, the end report
    auto counting = std::make_shared<CountingHandle>(handle_, failAt);
    EXPECT_FALSE(BlockWrite(counting, 0x60, data)) << failAt;
    EXPECT_EQ(counting->sets, failAt) << "nothing sent after the failure";
  }
  // Once the emulated mouse is unplugged, the same write fails.
  mouse_->Unplug();
  EXPECT_FALSE(BlockWrite(handle_, 0x60, data));
}

TEST_F(CommandsTest, StampRoundTrip) {
  // The stamp is stored low byte first, so {0xEF, 0xBE} reads back as 0xBEEF.
  const Bytes stamp = {0xEF, 0xBE};
  ASSERT_TRUE(BlockWrite(handle_, kStampAddress, stamp));
  Finish(handle_);
  const size_t before = Sent().size();

  EXPECT_EQ(GetRandomNum(handle_), 0xBEEF);
  const auto sent = Sent();
  // A read sends two stage reports with zero data and length field 1, an end report, two 0x05
  // reads by index, and a closing 0x00 report with address 0.
  const std::vector<Bytes> expected = {
      {7, 0x18, 0x03, 0, 0x80, 0x0F, 0, 1}, {7, 0x18, 0x03, 1, 0x80, 0x0F, 0, 1},
      {7, 0x18, 0x00, 0, 0x80, 0x0F, 0, 0}, {7, 0x18, 0x05, 0, 0x80, 0x0F, 0, 1},
      {7, 0x18, 0x05, 1, 0x80, 0x0F, 0, 1}, {7, 0x18, 0x00, 0, 0, 0, 0, 0},
  };
  EXPECT_EQ(std::vector<Bytes>(sent.begin() + before, sent.end()), expected);
  // The zero bytes staged by the read are never programmed.
  EXPECT_EQ(mouse_->Stamp(), 0xBEEF);
  EXPECT_EQ(GetRandomNum(handle_), 0xBEEF);
  EXPECT_EQ(mouse_->violations().Total(), 0);
}

TEST_F(CommandsTest, StampReadFailuresGiveZero) {
  const Bytes stamp = {0x34, 0x12};
  ASSERT_TRUE(BlockWrite(handle_, kStampAddress, stamp));
  // A short answer, a failed get and a null handle all make GetRandomNum return 0. Clearing the
  // faults brings back 0x1234.
  mouse_->SetFaults({.shortGet = 4});
  EXPECT_EQ(GetRandomNum(handle_), 0) << "short answer";
  mouse_->SetFaults({.failGets = true});
  EXPECT_EQ(GetRandomNum(handle_), 0) << "failed get";
  mouse_->SetFaults({});
  EXPECT_EQ(GetRandomNum(handle_), 0x1234);
  EXPECT_EQ(GetRandomNum(nullptr), 0);
}

TEST_F(CommandsTest, BlockWithoutItsWaitIsAViolation) {
  // The emulator's check in action: what BlockWrite does without the 4 ms.
  ASSERT_TRUE(Send(handle_, MemoryReport(mem::kStage, 0, 0x100, 1, 0)));
  ASSERT_TRUE(Send(handle_, MemoryReport(mem::kProgram, 0, 0x100, 0, 0)));
  EXPECT_EQ(mouse_->violations().programTooSoon, 1);
  EXPECT_EQ(mouse_->violations().Total(), 1);
}

TEST_F(CommandsTest, ReadFeatureNeedsAFullAnswer) {
  std::array<uint8_t, 32> buf{};
  EXPECT_TRUE(ReadFeature(handle_, buf));
  // A full 32-byte answer from the emulator has 0x5A at index 17. A 16-byte answer, a null handle
  // or an empty buffer each fail.
  EXPECT_EQ(buf[17], 0x5A);
  mouse_->SetFaults({.shortGet = 16});
  EXPECT_FALSE(ReadFeature(handle_, buf));
  EXPECT_FALSE(ReadFeature(nullptr, buf));
  EXPECT_FALSE(ReadFeature(handle_, std::span<uint8_t>()));
}

TEST_F(CommandsTest, MediaFunctionsSendTheirConsumerUsage) {
  // Function codes 29 to 39 each send one consumer usage, and the codes on either side, 28 and 40,
  // are rejected.
  const std::pair<int, const char*> table[] = {
      {29, "consumer 0223"}, {30, "consumer 0183"}, {31, "consumer 018A"}, {32, "consumer 00E9"},
      {33, "consumer 00EA"}, {34, "consumer 00B6"}, {35, "consumer 00B5"}, {36, "consumer 00E2"},
      {37, "consumer 00CD"}, {38, "consumer 0192"}, {39, "consumer 00B7"},
  };
  std::vector<std::string> expected;
  for (const auto& [code, line] : table) {
    EXPECT_TRUE(SendMediaFunction(code)) << code;
    expected.push_back(line);
  }
  EXPECT_FALSE(SendMediaFunction(28));
  EXPECT_FALSE(SendMediaFunction(40));
  EXPECT_EQ(mouse_->Emitted(), expected);
  // The usage goes high byte first, so 0x0223 becomes 0x02, 0x23 after 7 and 0x17.
  EXPECT_EQ(Sent().front(), (Bytes{7, 0x17, 0x02, 0x23, 0, 0, 0, 0}));
}

TEST_F(CommandsTest, SingleCommandsNeedACurrentHandle) {
  // With no current handle, the single commands fail and send nothing.
  SetCurrentHandle(nullptr);
  EXPECT_FALSE(SendMediaFunction(32));
  EXPECT_FALSE(SendDpiLevel(1, 2));
  EXPECT_FALSE(SendLedColor(0, 1, 2, 3));
  EXPECT_TRUE(Sent().empty());
}

TEST(CommandReportsTest, DpiLevel) {
  EXPECT_EQ(DpiLevelReport(2, 5), (Report{7, 0x09, 2, 0xD0, 0, 0, 0, 0}));
  EXPECT_EQ(DpiLevelReport(0, 10, 3), (Report{7, 0x09, 0, 0x23, 0, 0, 0, 0})) << "modulo 256";
}

TEST(CommandReportsTest, LedModeFormula) {
  struct Case {
    LedModeParams p;
    Report expected;
  };
  const Case cases[] = {
      {{127, 6, 1, 1, 3, 0, 0x3FFF, 0}, {7, 0x13, 0xFF, 0xE1, 0x13, 0x00, 0x03, 0xFF}},
      {{127, 13, 2, 0, 7, 9, 16363, 1}, {7, 0x13, 0xFF, 0x52, 0x47, 0x01, 0x83, 0xEB}},
      {{200, 2, 9, 5, 0, 4, 0x3FF, 2}, {7, 0x13, 0x48, 0xA1, 0x90, 0x04, 0x03, 0xFF}},
  };
  // Each case fixes all eight bytes the builder packs from its eight parameters.
  for (const auto& c : cases) EXPECT_EQ(LedModeReport(c.p), c.expected);
}

TEST(CommandReportsTest, LedColourAndKeyAssign) {
  EXPECT_EQ(LedColorReport(3, 1, 2, 15), (Report{7, 0x14, 0x62, 0x1F, 0, 0, 0, 0}));
  EXPECT_EQ(KeyAssignReport(14, 31), (Report{7, 0x10, 14, 31, 0, 0, 0, 0}));
  // MakeReport fills only the leading 7 and the command byte, leaving the rest 0.
  EXPECT_EQ(MakeReport(0x11), (Report{7, 0x11, 0, 0, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace pelmora::device
