// A model's led.json read into the lighting modes the service link offers.

#include "app/led_modes.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/atomic_file.h"
#include "support/temp_dir.h"

namespace pelmora::testing {
namespace {

// The shipped MouseA model gives 14 modes. Mode 0 is static, with brightness but no speed; mode 1
// enables all seven colour slots; mode 5 tops out at speed 4; and the last mode is off.
TEST(LedModes, ShippedModelGivesEveryModeItsSettings) {
  const auto modes = app::LoadLedModes(std::string(PELMORA_BUILD_RES) + "/DodazAzev/MouseA");
  ASSERT_EQ(modes.size(), 14u);
  EXPECT_EQ(modes[0].name, "led_mode_static");
  EXPECT_TRUE(modes[0].available);
  EXPECT_FALSE(modes[0].speedEn);
  EXPECT_TRUE(modes[0].brightnessEn);
  EXPECT_EQ(modes[1].colorCaps, (std::array<int, 7>{1, 1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(modes[5].speedMax, 4);
  EXPECT_EQ(modes[13].name, "led_mode_off");
}

// Every bad input still gives the full 14 modes, each left at its defaults: an empty name, not
// available, and a speedMax of 0.
TEST(LedModes, UnreadableFilesAndWrongValuesGiveModesWithoutNames) {
  struct Case {
    const char* what;
    const char* text;  // null: no file
  };
  const Case cases[] = {
      {"missing", nullptr},
      {"not JSON", "{\"0\": {"},
      {"not an object", "[1, 2]"},
      {"wrong member types", R"({"0": {"LedName": 5, "LedEn": "yes", "LedColor": "x", "LedSpeedMax": 2.5}})"},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh directory, so a file written for one case cannot leak into the next.
    TempDir dir;
    std::filesystem::create_directories(dir / "Config");
    if (c.text) {
      ASSERT_TRUE(platform::WriteFileAtomic(dir / "Config/led.json", c.text));
    }
    // LoadLedModes takes the model folder and reads Config/led.json under it.
    const auto modes = app::LoadLedModes(dir.path());
    ASSERT_EQ(modes.size(), 14u) << c.what;
    for (const auto& m : modes) {
      EXPECT_TRUE(m.name.empty()) << c.what;
      EXPECT_FALSE(m.available) << c.what;
      EXPECT_EQ(m.speedMax, 0) << c.what;
    }
  }
}

}  // namespace
}  // namespace pelmora::testing
