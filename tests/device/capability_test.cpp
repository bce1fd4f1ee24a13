/*
 * Checks how ReadDeviceFeature turns a folder's Config/DeviceFeature.ini into a DeviceFeature. A
 * missing file yields zero values and a cleared found flag. Numbered keys go into zero-based
 * arrays and gear lists split at commas. LED data is read as three-digit groups, with the start-up
 * block skipped when disabled or copied from configuration block 3 when absent.
 */
#include "device/capability.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/atomic_file.h"
#include "support/temp_dir.h"

namespace pelmora::device {
namespace {

class CapabilityTest : public ::testing::Test {
 protected:
  // Config is created first so the atomic write has a folder to land in.
  void WriteIni(const std::string& text) {
    std::filesystem::create_directories(dir_ / "Config");
    ASSERT_TRUE(platform::WriteFileAtomic(dir_ / "Config/DeviceFeature.ini", text));
  }
  testing::TempDir dir_;
};

TEST_F(CapabilityTest, MissingFileYieldsZeros) {
  // found starts true so the test can see ReadDeviceFeature clear it.
  bool found = true;
  DeviceFeature f = ReadDeviceFeature(dir_.path(), &found);
  EXPECT_FALSE(found);
  EXPECT_EQ(f.KeyNum, 0);
  EXPECT_EQ(f.DPI_GEAR_NUM, 0);
  EXPECT_TRUE(f.DpiGears.empty());
  EXPECT_EQ(f.MouseName, "");
}

TEST_F(CapabilityTest, ReadsKeyMapGearsAndLedData) {
  WriteIni(
      "[Init]\nMouseName=GM1\n"
      "[KEYMAP]\nK1_MAP=1\nK2_MAP=2\nK12_MAP=14\nK1_DEF=1\nK3_DEF=3\nKeyNum=7\n"
      "[Config]\nDPI_LHOLD_LED_ONOFF_EN=1\nMANU_STRING=Acme\nSTARTUP_LED_EN=1\n"
      "[Chip]\nDPI_GEAR_NUM=2\n1=400,800\n2=1600\n"
      "[BOOT_LED]\nLED_DATA=255000128\n"
      "[CFG_LED]\n0=001002\n");
  DeviceFeature f = ReadDeviceFeature(dir_.path());
  EXPECT_EQ(f.MouseName, "GM1");
  EXPECT_EQ(f.KeyMap[0], 1);
  EXPECT_EQ(f.KeyMap[11], 14);
  EXPECT_EQ(f.KeyDefault[2], 3);
  EXPECT_EQ(f.KeyNum, 7);
  EXPECT_TRUE(f.HasLongHold());
  EXPECT_EQ(f.MANU_STRING, "Acme");
  ASSERT_EQ(f.DpiGears.size(), 2u);
  EXPECT_EQ(f.DpiGears[1], (std::vector<std::string>{"400", "800"}));
  EXPECT_EQ(f.DpiGears[2], (std::vector<std::string>{"1600"}));
  // "255000128" is read in three-digit groups, giving 255, 0 and 128; the fourth entry stays 0.
  EXPECT_EQ(f.BootLed[0], 255);
  EXPECT_EQ(f.BootLed[1], 0);
  EXPECT_EQ(f.BootLed[2], 128);
  EXPECT_EQ(f.BootLed[3], 0);
  EXPECT_EQ(f.CfgLed[0][1], 2);
}

TEST_F(CapabilityTest, EmptyStartUpDataCopiesConfigurationBlockThree) {
  // There is no [BOOT_LED] section, so start-up data comes from block 3 of [CFG_LED]: "009008007"
  // gives 9, 8 and 7.
  WriteIni("[Config]\nCFG_LED_TYPE=0\n[CFG_LED]\n3=009008007\n");
  DeviceFeature f = ReadDeviceFeature(dir_.path());
  EXPECT_EQ(f.BootLed[0], 9);
  EXPECT_EQ(f.BootLed[2], 7);
}

TEST_F(CapabilityTest, StartUpDataIsSkippedWhenDisabled) {
  WriteIni("[Config]\nSTARTUP_LED_EN=0\nCFG_LED_TYPE=1\n[BOOT_LED]\nLED_DATA=255\n");
  EXPECT_EQ(ReadDeviceFeature(dir_.path()).BootLed[0], 0);
}

TEST_F(CapabilityTest, ZeroGearCountGivesEmptyTable) {
  // A zero count yields no gears even though key 1 is present.
  WriteIni("[Chip]\nDPI_GEAR_NUM=0\n1=400\n");
  EXPECT_TRUE(ReadDeviceFeature(dir_.path()).DpiGears.empty());
}

}  // namespace
}  // namespace pelmora::device
