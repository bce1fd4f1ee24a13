// The capability files shipped for the mouse models are complete and
// consistent with what the program reads from them.
#include <gtest/gtest.h>

#include "device/capability.h"
#include "platform/ini.h"

namespace pelmora::device {
namespace {

TEST(ShippedResourcesTest, EveryMouseHasACompleteCapabilityFile) {
  for (const char* folder : {"MouseA", "MouseB", "MouseC", "MouseE", "MouseF"}) {
    SCOPED_TRACE(folder);
    const std::string dir = std::string(PELMORA_SOURCE_DIR) + "/res/DodazAzev/" + folder;
    bool found = false;
    const DeviceFeature f = ReadDeviceFeature(dir, &found);
    ASSERT_TRUE(found);
    EXPECT_FALSE(f.MouseName.empty());
    EXPECT_GE(f.KeyNum, 7);
    EXPECT_LE(f.KeyNum, 10);
    std::vector<int> slots;
    for (int i = 0; i < kCapabilityButtons; ++i) {
      if (i < f.KeyNum) {
        EXPECT_GE(f.KeyMap[i], 1) << i;
        EXPECT_LE(f.KeyMap[i], 14) << i;
        EXPECT_GT(f.KeyDefault[i], 0) << i;
        EXPECT_EQ(std::count(slots.begin(), slots.end(), f.KeyMap[i]), 0) << "slot used twice: " << i;
        slots.push_back(f.KeyMap[i]);
      }
    }
    EXPECT_GT(f.DPI_GEAR_NUM, 0);
    EXPECT_LE(f.DPI_GEAR_NUM, 31);  // gears travel in five bits
    EXPECT_EQ(f.DpiGears.size(), static_cast<size_t>(f.DPI_GEAR_NUM));
    for (const auto& [gear, texts] : f.DpiGears) EXPECT_FALSE(texts.empty() || texts[0].empty()) << gear;
    EXPECT_GT(f.LED_NUM, 0);

    // Every LED value is a full block of three-digit numbers up to 255.
    platform::Ini ini(dir + "/Config/DeviceFeature.ini");
    std::vector<std::string> blocks = {ini.GetString("BOOT_LED", "LED_DATA")};
    for (const char* key : {"0", "1", "2", "3"}) blocks.push_back(ini.GetString("CFG_LED", key));
    for (const std::string& text : blocks) {
      ASSERT_EQ(text.size(), 204u);
      for (size_t i = 0; i < 68; ++i) EXPECT_LE(std::stoi(text.substr(3 * i, 3)), 255);
    }
    EXPECT_EQ(f.BootLed, DecodeLedData(blocks[0]));
    EXPECT_NE(f.CfgLed[0], f.CfgLed[3]);
  }
}

}  // namespace
}  // namespace pelmora::device
