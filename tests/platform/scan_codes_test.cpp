/*
 * Checks the scan code table in both directions, with extended keys written as 0xE0 in the high
 * byte, and that codes without an entry map to 0 either way.
 */
#include "platform/scan_codes.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

namespace pelmora::platform {
namespace {

TEST(ScanCodes, PlainExtendedAndSpecialKeys) {
  struct Case {
    uint32_t scan;
    uint16_t linux;
  };
  const Case cases[] = {
      {0x01, KEY_ESC},       {0x1E, KEY_A},          {0x1D, KEY_LEFTCTRL},   {0xE01D, KEY_RIGHTCTRL},
      {0x38, KEY_LEFTALT},   {0xE038, KEY_RIGHTALT}, {0x45, KEY_PAUSE},      {0xE045, KEY_NUMLOCK},
      {0x47, KEY_KP7},       {0xE047, KEY_HOME},     {0xE048, KEY_UP},       {0xE01C, KEY_KPENTER},
      {0xE035, KEY_KPSLASH}, {0xE037, KEY_SYSRQ},    {0xE05B, KEY_LEFTMETA}, {0xE05D, KEY_COMPOSE},
      {0x57, KEY_F11},       {0x58, KEY_F12},        {0x56, KEY_102ND},      {0x53, KEY_KPDOT},
  };
  for (const Case& c : cases) {
    // Both lookups are checked for each row, so a pair that does not round-trip fails here.
    EXPECT_EQ(ScanToLinuxKey(c.scan), c.linux) << std::hex << c.scan;
    EXPECT_EQ(LinuxKeyToScan(c.linux), c.scan) << c.linux;
  }
}

TEST(ScanCodes, UnknownCodesMapToZero) {
  EXPECT_EQ(ScanToLinuxKey(0), 0);
  EXPECT_EQ(ScanToLinuxKey(0xE0FF), 0);
  EXPECT_EQ(ScanToLinuxKey(240), 0);  // the mouse-button pseudo code is no key
  EXPECT_EQ(LinuxKeyToScan(0), 0u);
  // Key codes with no scan code, such as a mouse button or KEY_MUTE, give 0.
  EXPECT_EQ(LinuxKeyToScan(BTN_LEFT), 0u);
  EXPECT_EQ(LinuxKeyToScan(KEY_MUTE), 0u);
}

}  // namespace
}  // namespace pelmora::platform
