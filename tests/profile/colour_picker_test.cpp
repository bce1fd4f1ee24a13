// The colour picker's rules: fixed and custom colours, the edit fields, and
// what "popok" hands over and saves.

#include "profile/colour_picker.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/atomic_file.h"
#include "support/temp_dir.h"

namespace pelmora::profile {
namespace {

class ColourPickerTest : public ::testing::Test {
 protected:
  // The picker's custom colours live in the file DpiColorFile::PathIn places under Config, so that
  // folder must exist.
  void SetUp() override { std::filesystem::create_directories(dir_ / "Config"); }
  std::string File() const { return DpiColorFile::PathIn(dir_.path()); }
  testing::TempDir dir_;
  ColourPicker picker_;
};

TEST_F(ColourPickerTest, OkHandsOverTheColourShownEvenWithoutASwatchClick) {
  // Ok forces the alpha byte to FF, so 0x00123456 comes back as 0xFF123456.
  picker_.Open(dir_.path(), "btn_MouseAdv_Color2", 0x00123456u);
  EXPECT_EQ(picker_.Ok(), 0xFF123456u);

  picker_.Open(dir_.path(), "btn_MouseAdv_Color2", 0);
  // A complete hex text sets the colour and leaves the field as typed, which the empty result
  // shows.
  EXPECT_EQ(picker_.EditHex("00ff00"), "");
  EXPECT_EQ(picker_.current(), 0xFF00FF00u);
  // Component 1 is green and component 0 is red: 300 is clamped to 255 and 007 is shown as 7,
  // giving 07FF00.
  EXPECT_EQ(picker_.EditDecimal(1, "300"), "255");
  EXPECT_EQ(picker_.EditDecimal(0, "007"), "7");
  EXPECT_EQ(picker_.EditHex("zz"), "07FF00");  // bad text: the field shows the colour again
  EXPECT_EQ(picker_.Ok(), 0xFF07FF00u);
}

TEST_F(ColourPickerTest, CustomSlotsFollowTheColourAndAreSharedByButtonNumber) {
  picker_.Open(dir_.path(), "btn_MouseAdv_Color3", 0);
  // Slot 5 is picked before the colour changes, so the new colour goes into that slot and Ok saves
  // it. A second picker opened from a different control with the same number 3 reads that same
  // slot.
  picker_.ClickCustom(5);
  picker_.SetColour(0x00ABCDEFu);
  picker_.Ok();
  ColourPicker other;
  other.Open(dir_.path(), "btn_MouseLed_ColVal3", 0);
  EXPECT_EQ(other.customs()[5], 0xFFABCDEFu);
  other.ClickFixed(2);
  EXPECT_EQ(other.current(), kFixedColours[2]);
  // Choosing a fixed colour clears the custom selection.
  EXPECT_EQ(other.selectedCustom(), -1);
}

TEST_F(ColourPickerTest, AnUnreadableFileIsNeverRewrittenFromNothing) {
  ASSERT_TRUE(platform::WriteFileAtomic(File(), "{ not json"));
  picker_.Open(dir_.path(), "btn_MouseLed_ColVal1", 0);
  EXPECT_EQ(picker_.loadResult(), DpiColorFile::Result::Failed);
  // Even after a failed load the picker hands over the colour, but the unreadable file is left
  // byte for byte.
  picker_.ClickCustom(0);
  picker_.SetColour(0x00FF0000u);
  EXPECT_EQ(picker_.Ok(), 0xFFFF0000u);
  std::string text;
  ASSERT_TRUE(platform::ReadFile(File(), text));
  EXPECT_EQ(text, "{ not json");
}

}  // namespace
}  // namespace pelmora::profile
