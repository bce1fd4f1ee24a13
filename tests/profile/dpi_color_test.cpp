/*
 * Checks DpiColorFile, a JSON map from a button number to its list of custom colours. It covers
 * the layout Save writes, what Load returns and keeps for good, faulty and missing files, and the
 * copy kept aside when a broken file is overwritten. The colour picker's field helpers are checked
 * too: reading the button number from an opener's name, the hex and decimal edit fields, and
 * packing a colour from components.
 */
#include "profile/dpi_color.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/atomic_file.h"
#include "profile/color_fields.h"
#include "support/temp_dir.h"

namespace pelmora::profile {
namespace {

namespace fs = std::filesystem;

class DpiColorTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(dir_ / "Config"); }
  void Write(const std::string& text) {
    ASSERT_TRUE(platform::WriteFileAtomic(DpiColorFile::PathIn(dir_.path()), text));
  }
  std::string Read() {
    std::string text;
    // EXPECT rather than ASSERT, so a missing file fails the test yet still returns empty text to
    // the caller.
    EXPECT_TRUE(platform::ReadFile(DpiColorFile::PathIn(dir_.path()), text));
    return text;
  }
  testing::TempDir dir_;
};

TEST_F(DpiColorTest, SaveWritesTheLayoutAndLoadReadsItBack) {
  DpiColorFile f;
  f.SetColour(2, 0, 0xFF112233u);
  f.SetColour(10, 7, 0xFF00FF00u);
  ASSERT_TRUE(f.Save(dir_.path()));
  const std::string text = Read();
  // Slot 0 of button 10 was never set and is written as 4294967295, which is 0xFFFFFFFF; the text
  // uses four-space indents.
  EXPECT_EQ(text.rfind("{\n    \"10\": {\n        \"dpiCustColor\": [\n            4294967295,", 0), 0u);
  EXPECT_EQ(text.substr(text.size() - 8), "    }\n}\n");  // followed by a line end
  // Keys are ordered as text, where "10" sorts before "2".
  EXPECT_LT(text.find("\"10\""), text.find("\"2\""));

  DpiColorFile g;
  ASSERT_EQ(g.Load(dir_.path()), DpiColorFile::Result::Loaded);
  EXPECT_EQ(g.colours, f.colours);
  EXPECT_EQ(g.ColoursFor(2)[0], 0xFF112233u);
  // Slots never set read back as kUnsetCustomColour, and a number with no entry gives a list of
  // them.
  EXPECT_EQ(g.ColoursFor(2)[1], kUnsetCustomColour);
  EXPECT_EQ(g.ColoursFor(5)[0], kUnsetCustomColour);  // number without an entry
}

// Entries read before a fault stay, such as "1" before the bad "2", while a key too large fails
// the whole load and a key with trailing text after its digits is accepted.
TEST_F(DpiColorTest, FaultyFilesAndWhatStays) {
  struct Case {
    const char* name;
    const char* text;
    DpiColorFile::Result result;
    size_t kept;  // entries left in the map
  } cases[] = {
      {"not JSON", "{\"1\": {", DpiColorFile::Result::Failed, 0},
      {"list not an array", R"({"1": {"dpiCustColor": [1]}, "2": {"dpiCustColor": 5}})",
       DpiColorFile::Result::Failed, 1},
      {"key not a number", R"({"1": {"dpiCustColor": [1]}, "x": {"dpiCustColor": [1]}})",
       DpiColorFile::Result::Failed, 1},
      {"key out of range", R"({"99999999999": {"dpiCustColor": [1]}})", DpiColorFile::Result::Failed, 0},
      {"member missing", R"({"1": {}})", DpiColorFile::Result::Failed, 0},
      {"key with trailing text", R"({"3abc": {"dpiCustColor": [1, 2]}})", DpiColorFile::Result::Loaded, 1},
  };
  for (const Case& c : cases) {
    Write(c.text);
    DpiColorFile f;
    // Entry 40 shows whether Load starts from an empty map. Whenever a file is present, the count
    // is only what the file yields, so 40 never survives.
    f.SetColour(40, 0, 1);  // previous content
    EXPECT_EQ(f.Load(dir_.path()), c.result) << c.name;
    EXPECT_EQ(f.colours.size(), c.kept) << c.name;
  }
  DpiColorFile f;
  f.SetColour(40, 0, 1);
  fs::remove(DpiColorFile::PathIn(dir_.path()));
  EXPECT_EQ(f.Load(dir_.path()), DpiColorFile::Result::Missing);
  EXPECT_EQ(f.colours.size(), 1u);  // a missing file changes nothing
}

TEST_F(DpiColorTest, UnreadableFileKeptAsideOnSave) {
  Write("{broken");
  DpiColorFile f;
  ASSERT_EQ(f.Load(dir_.path()), DpiColorFile::Result::Failed);
  f.SetColour(1, 1, 0xFF0000FFu);
  // Save after a failed load keeps the broken text in one DpiColor.json.corrupt- file beside it,
  // then writes valid JSON.
  ASSERT_TRUE(f.Save(dir_.path()));
  int copies = 0;
  for (const auto& e : fs::directory_iterator(dir_ / "Config")) {
    // Only files whose names start with the corrupt prefix are counted.
    if (e.path().filename().string().rfind("DpiColor.json.corrupt-", 0) != 0) continue;
    std::string kept;
    ASSERT_TRUE(platform::ReadFile(e.path().string(), kept));
    EXPECT_EQ(kept, "{broken");
    ++copies;
  }
  EXPECT_EQ(copies, 1);
  EXPECT_TRUE(Json::accept(Read()));
}

TEST(ColourPicker, OpenerNumbers) {
  EXPECT_EQ(ButtonNumberOfOpener("btn_MouseAdv_Color2"), 2);
  EXPECT_EQ(ButtonNumberOfOpener("btn_MouseLed_ColVal2"), 2);
  EXPECT_EQ(ButtonNumberOfOpener("btn_MouseLed_ColVal6"), 6);
  // Every digit in the name counts, so "x1y2" gives 12; a name with no digits gives 0.
  EXPECT_EQ(ButtonNumberOfOpener("btn_x1y2"), 12);
  EXPECT_EQ(ButtonNumberOfOpener("none"), 0);
}

TEST(ColourPicker, HexField) {
  struct Case {
    const char* text;
    std::optional<std::string> field;
    std::optional<uint32_t> colour;
  } cases[] = {
      {"00ff00", std::nullopt, 0xFF00FF00u}, {"A1b2C3", std::nullopt, 0xFFA1B2C3u},
      {"00f", std::nullopt, std::nullopt},   {"", "123456", std::nullopt},
      {"00fg00", "123456", std::nullopt},    {"1234567", "123456", std::nullopt},
      {" 12345", "123456", std::nullopt},
  };
  for (const Case& c : cases) {
    // Six hex digits in any case set the colour with alpha FF and leave the field alone. A shorter
    // text such as "00f" changes neither. Empty, bad, too long or space-led text resets the field
    // to the current colour's hex.
    HexEdit e = EditHexField(c.text, 0xFF123456u);
    EXPECT_EQ(e.fieldText, c.field) << c.text;
    EXPECT_EQ(e.colour, c.colour) << c.text;
  }
  // DecimalTexts gives red, green and blue, and HexText writes six upper-case digits without the
  // alpha byte.
  EXPECT_EQ(DecimalTexts(0xFF00FF00u), (std::array<std::string, 3>{"0", "255", "0"}));
  EXPECT_EQ(HexText(0xFF0C00FFu), "0C00FF");
}

TEST(ColourPicker, DecimalFields) {
  struct Case {
    const char* text;
    const char* shown;
  } cases[] = {{"300", "255"}, {"007", "7"}, {"", "0"}, {"255", "255"}, {"99999999999999", "255"},
               {"-4", "0"},    {"12a", "12"}};
  // Values are clamped to 0..255, leading zeros are dropped, empty text reads as 0 and trailing
  // letters are ignored, so "12a" shows 12.
  for (const Case& c : cases) EXPECT_EQ(NormaliseDecimalField(c.text), c.shown) << c.text;
  EXPECT_EQ(ColourFromComponents(0, 255, 0), 0xFF00FF00u);
  // Each component is clamped before packing: 300 becomes FF, -1 becomes 00 and 16 is 10.
  EXPECT_EQ(ColourFromComponents(300, -1, 16), 0xFFFF0010u);
}

}  // namespace
}  // namespace pelmora::profile
