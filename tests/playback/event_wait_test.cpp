// The wait after an event, with and without the random part.
#include <gtest/gtest.h>

#include "macro/software_macro_player.h"
#include "platform/ini.h"
#include "support/temp_dir.h"

namespace pelmora::macro {
namespace {

TEST(EventWait, RandomPartOnlyForPressAndReleaseWithinSwappedBounds) {
  struct Case {
    RandomDelaySettings settings;
    MacroEvent event;
    int lo, hi;
  };
  const Case cases[] = {
      {{false, 10, 20}, {1, 4, 0, 0, 65535}, 65535, 65535},  // no random part: full 16-bit delay
      {{true, 10, 20}, {0, 253, 0, 0, 30}, 30, 30},          // delay event: none either
      {{true, 10, 20}, {1, 4, 0, 0, 30}, 40, 50},
      {{true, 50, 10}, {2, 4, 0, 0, 0}, 10, 50},           // reversed bounds are swapped
      {{true, 20, 20}, {1, 4, 0, 0, 9990}, 10000, 10000},  // capped
      {{true, 1, 1}, {1, 4, 0, 0, 65535}, 10000, 10000},   // a sum past 16 bits does not wrap
      {{true, -5, 0}, {1, 4, 0, 0, 3}, 3, 3},              // negative bounds read as 0
  };
  std::mt19937 rng(std::random_device{}());
  for (const auto& c : cases) {
    for (int i = 0; i < 200; ++i) {
      const int w = EventWait(c.event, c.settings, rng);
      ASSERT_GE(w, c.lo);
      ASSERT_LE(w, c.hi);
    }
  }
}

TEST(EventWait, DrawsCoverTheWholeRange) {
  std::mt19937 rng(std::random_device{}());
  bool seen[5] = {};
  for (int i = 0; i < 1000; ++i) seen[EventWait({1, 4, 0, 0, 0}, {true, 4, 0}, rng)] = true;
  for (bool s : seen) EXPECT_TRUE(s);
}

TEST(EventWait, SettingsComeFromTheMacroSection) {
  testing::TempDir dir;
  platform::Ini ini(dir / "Set.ini");
  ASSERT_TRUE(ini.WriteInt("Macro", "UseRandomDelay", 1));
  ASSERT_TRUE(ini.WriteInt("Macro", "MinRandomDelay", 7));
  ASSERT_TRUE(ini.WriteInt("Macro", "MaxRandomDelay", 9));
  const RandomDelaySettings s = SettingsFileDelays(dir / "Set.ini")();
  EXPECT_TRUE(s.use);
  EXPECT_EQ(s.min, 7);
  EXPECT_EQ(s.max, 9);
  const RandomDelaySettings missing = SettingsFileDelays(dir / "none.ini")();
  EXPECT_FALSE(missing.use);
}

}  // namespace
}  // namespace pelmora::macro
