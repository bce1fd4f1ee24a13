// The settings part of the configuration image as the mouse ends up
// holding it, and how the image is cut into blocks on the wire.

#include <set>

#include "apply/apply_fixture.h"
#include "device/family4/image_fields.h"

namespace pelmora::device {
namespace {

using nlohmann::json;

// The table's compile-time checks find a field reaching into the next byte's
// field, a later element of a repeated field meeting another field, elements
// of one field meeting each other, and an entry out of place.
constexpr ImageField kByte0{Field::Signature, 0, 0, 8};
constexpr ImageField kByte1{Field::ProfileMarker, 1, 0, 2};
static_assert(FieldsApart(std::array{kByte0, kByte1}) && FieldsInOrder(std::array{kByte0, kByte1}));
static_assert(!FieldsApart(std::array{ImageField{Field::Signature, 0, 0, 9}, kByte1}));
static_assert(!FieldsApart(std::array{ImageField{Field::Signature, 0, 0, 4, 3}, ImageField{Field::ProfileMarker, 2, 2, 1}}));
static_assert(!FieldsApart(std::array{ImageField{Field::Signature, 0, 0, 8, 2, 4}}));
static_assert(!FieldsInOrder(std::array{kByte1, kByte0}));

TEST_F(ApplyTest, SettingsReachTheMouseAsDesigned) {
  ApplyState s = BaseSettings();
  s.curProfile = 2;
  s.curDpi = 4;
  s.fireValue = 800;
  s.dpi[0] = Dpi(true, 3, 0xFFFFFFFF);    // white: nibbles 0, 0, 0
  s.dpi[1] = Dpi(false, 17, 0xFF000000);  // black: 15, 15, 15; gear bit 4 in byte 19
  s.dpi[2] = Dpi(true, 9, 0xFF102030);
  s.ledMode = 9;  // bit 3 of the mode goes to byte 51
  s.ledBrightnessCode = LedBrightnessCode(5);
  s.ledSpeedCode = LedSpeedCode(3);
  s.symmetry = true;
  s.direction = 2;
  s.ledForCfg = true;
  s.ledColours[0] = Led(true, 0xFF102030);
  s.ledColours[3] = Led(true, 0xFFFFFFFF);
  s.ledColours[6] = Led(true, 0xFF0080FF);
  s.slots[0][0].keyValue = 32;  // volume up on slot 1 of profile 1

  ASSERT_TRUE(Apply(s, 0xBEEF).ok());
  EXPECT_EQ(mouse_->violations().Total(), 0);
  json d = Decoded();
  ASSERT_TRUE(d["valid"].get<bool>());
  EXPECT_EQ(d["stamp"], 0xBEEF);
  EXPECT_EQ(d["currentProfile"], 2);
  EXPECT_EQ(At(1), 0x43);
  EXPECT_EQ(d["fire"], 100);  // divided by 8

  const json& levels = d["dpi"]["levels"];
  EXPECT_EQ(d["dpi"]["current"], 4);
  EXPECT_EQ(levels[0]["colour"], json::array({0, 0, 0}));
  EXPECT_EQ(levels[1]["colour"], json::array({15, 15, 15}));
  EXPECT_EQ(levels[2]["colour"], json::array({14, 13, 12}));
  EXPECT_EQ(levels[0]["gear"], 3);
  EXPECT_EQ(levels[1]["gear"], 17);
  EXPECT_EQ(At(19) & 0x02, 0x02);
  EXPECT_TRUE(levels[0]["enabled"].get<bool>());
  EXPECT_FALSE(levels[1]["enabled"].get<bool>());

  const json& led = d["lighting"];
  EXPECT_EQ(led["mode"], 9);
  EXPECT_EQ(At(51) & 0x80, 0x80);
  EXPECT_EQ(led["speedCode"], 2);
  EXPECT_EQ(led["brightnessCode"], 2);
  EXPECT_EQ(led["direction"], 2);
  EXPECT_TRUE(led["symmetry"].get<bool>());
  EXPECT_TRUE(led["ledForCfg"].get<bool>());
  EXPECT_EQ(led["colours"][0]["colour"], json::array({14, 13, 12}));
  EXPECT_EQ(led["colours"][3]["colour"], json::array({0, 0, 0}));
  EXPECT_EQ(led["colours"][6]["colour"], json::array({15, 7, 0}));
  EXPECT_EQ(At(29), 0x80 | 0x49);  // colours 0, 3, 6 enabled

  // Volume up: device code 15, its usage in the per-key entry.
  EXPECT_EQ(At(8), 15);
  const json& entries = d["profiles"][0]["perKey"];
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries[0]["slot"], 1);
  EXPECT_EQ(entries[0]["extra"], 0x00E9);

  // Fixed bytes and the model's constants with their initial values.
  EXPECT_EQ(At(0), 0x5A);
  EXPECT_EQ(At(7), 0x10);
  EXPECT_EQ(At(20), 0x08);
  EXPECT_EQ(At(24), 4 | 0x08 | 0x10);
  EXPECT_EQ(At(28), 2 | (9 & 7) << 4 | 0x80);
  EXPECT_EQ(At(50), 0xFF);
  EXPECT_EQ(At(51) & 0x3F, 0x3F);
  EXPECT_EQ(At(58), 9 | 2 << 4 | 0x40);
  EXPECT_EQ(At(127), 2);
  EXPECT_EQ(At(152), 0x40);
}

TEST_F(ApplyTest, LightingModeThirteenRunsAtFullSpeedCode) {
  ApplyState s = BaseSettings();
  s.ledMode = 13;
  s.ledSpeedCode = LedSpeedCode(2);
  ASSERT_TRUE(Apply(s).ok());
  EXPECT_EQ(Decoded()["lighting"]["speedCode"], 7);
  EXPECT_EQ(Decoded()["lighting"]["mode"], 13);
}

TEST_F(ApplyTest, PollingSelectionBecomesTheMousesCode) {
  struct Case {
    int selection;
    int code;
  };
  for (Case c : {Case{3, 0}, Case{2, 1}, Case{1, 3}, Case{0, 7}, Case{5, 7}}) {
    SCOPED_TRACE(c.selection);
    ApplyState s = BaseSettings();
    s.pollingCode = PollingCode(c.selection);
    ASSERT_TRUE(Apply(s).ok());
    EXPECT_EQ(At(30), c.code);
  }
}

TEST_F(ApplyTest, KeyBytesOfAllProfilesSitAtTheirAddresses) {
  ApplyState s = BaseSettings();
  // Distinct codes: profile p, button j -> plain function 1 + (p * 12 + j) % 28.
  for (int p = 0; p < 4; ++p)
    for (int j = 0; j < 12; ++j) s.slots[p][j].keyValue = 1 + (p * 12 + j) % 28;
  ASSERT_TRUE(Apply(s).ok());
  json d = Decoded();
  for (int p = 0; p < 4; ++p) {
    for (int j = 0; j < 12; ++j) {
      SCOPED_TRACE(testing::Message() << "profile " << p << " button " << j);
      const int value = 1 + (p * 12 + j) % 28;
      // Value 8 is kept as 60, a custom macro: device code 13.
      EXPECT_EQ(d["profiles"][p]["keys"][j]["code"], value == 8 ? 13 : value);
    }
  }
  EXPECT_EQ(At(16), 1 + 8);  // profile 0 slot 9
  EXPECT_EQ(At(59), 1 + 9);  // profile 0 slot 10
  EXPECT_EQ(At(68), 1 + 12 % 28);
  EXPECT_EQ(At(107), 1 + 47 % 28);
}

TEST(SplitBlocks, RunsOfPresentAddressesUpToTheNextMultipleOf32) {
  struct Case {
    std::vector<uint16_t> addresses;
    std::vector<std::pair<uint16_t, size_t>> blocks;
  };
  auto range = [](uint16_t from, uint16_t to) {
    std::vector<uint16_t> out;
    for (int a = from; a <= to; ++a) out.push_back(static_cast<uint16_t>(a));
    return out;
  };
  std::vector<Case> cases = {
      {{30, 33}, {{30, 1}, {33, 1}}},      {range(20, 59), {{20, 12}, {32, 28}}},
      {range(0, 63), {{0, 32}, {32, 32}}}, {range(31, 32), {{31, 1}, {32, 1}}},
      {{0x0F80, 0x0F81}, {{0x0F80, 2}}},
  };
  for (const Case& c : cases) {
    ConfigImage image;
    for (uint16_t a : c.addresses) image[a] = static_cast<uint8_t>(a);
    std::vector<std::pair<uint16_t, size_t>> got;
    for (const Block& b : SplitBlocks(image)) got.emplace_back(b.address, b.data.size());
    EXPECT_EQ(got, c.blocks);
  }
}

TEST_F(ApplyTest, BlocksOnTheWireFollowTheImageAndProgressRisesToFull) {
  ASSERT_TRUE(Apply(BaseSettings()).ok());
  std::vector<std::pair<unsigned, unsigned>> programmed;
  for (const auto& a : recorder_->attempts())
    if (a.bytes[1] == cmd::kMemory && a.bytes[2] == mem::kProgram)
      programmed.emplace_back(a.bytes[4] | a.bytes[5] << 8, a.bytes[7] + 1u);
  std::set<std::pair<unsigned, unsigned>> blocks(programmed.begin(), programmed.end());
  for (auto [address, length] : programmed) {
    EXPECT_LE(length, 32u);
    EXPECT_LE(address % 32 + length, 32u) << address;
  }
  // Settings runs broken by absent addresses and by multiples of 32.
  for (auto expected : {std::pair{0u, 2u},
                        {7u, 25u},
                        {32u, 32u},
                        {64u, 32u},
                        {96u, 27u},
                        {127u, 1u},
                        {152u, 6u},
                        {160u, 32u},
                        {0x0F80u, 2u}})
    EXPECT_TRUE(blocks.count(expected)) << expected.first << "+" << expected.second;
  EXPECT_EQ(mouse_->violations().Total(), 0);

  std::vector<int> progress = observer_.progress;
  ASSERT_EQ(progress.size(), programmed.size() + 1);
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_EQ(progress.back(), 100);
  // The last two reports are the save and the end of the finish sequence.
  auto attempts = recorder_->attempts();
  ASSERT_GE(attempts.size(), 2u);
  EXPECT_EQ(attempts[attempts.size() - 2].bytes, (Bytes{7, 0x18, 0x10, 0, 0, 0, 0, 0}));
  EXPECT_EQ(attempts.back().bytes, (Bytes{7, 0x18, 0x00, 0, 0, 0, 0, 0}));
}

TEST_F(ApplyTest, DeviceStringsAreWrittenOnlyWhenEnabled) {
  ApplyJob job = Job(BaseSettings());
  ApplyState& state = job.apply.state();
  state.devStringEnabled = true;
  state.devString = "TRV_OKA-GM1";
  state.manuStringEnabled = false;
  state.manuString = "Pelmora";
  ASSERT_TRUE(RunApply(job, observer_).ok());
  Bytes dev = MemoryRange(kDevStringAddress, kDevStringSize);
  EXPECT_EQ(std::string(dev.begin(), dev.begin() + 11), "TRV_OKA-GM1");
  EXPECT_EQ(dev[11], 0);
  EXPECT_EQ(MemoryRange(kManuStringAddress, kManuStringSize), Bytes(kManuStringSize, 0));
}

}  // namespace
}  // namespace pelmora::device
