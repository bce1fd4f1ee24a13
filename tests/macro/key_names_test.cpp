/*
 * Checks the key tables and event texts of MacVkAndText: scan codes to HID usages and back, scan
 * codes to Linux evdev codes and back, key names taken from the active keyboard layout before a
 * fixed table, virtual keys to usages per language number, and the text shown for each event kind
 * along with parsing an XY text back into numbers. Extended scan codes carry 0xE0 in the high
 * byte, as in 0xE01D. Tests that switch layouts put "us" back at the end, because the layout
 * chosen through KeyboardLayout::Current() outlives a single test.
 */
#include <gtest/gtest.h>

#include "macro/event_text.h"
#include "macro/keyboard_layout.h"
#include "macro/mac_vk_and_text.h"

namespace pelmora::macro {
namespace {

// Usage 255 means no entry; every mapped pair must also map back, and HidToScan(255) gives 0.
TEST(ScanCodes, ToHidUsageAndBack) {
  struct Case {
    uint32_t scan;
    uint8_t usage;
  } cases[] = {
      {0x01, 41},  {0x02, 30},   {0x0B, 39},   {0x1E, 4},    {0x1C, 40},   {0x3B, 58},   {0x44, 67},
      {0x57, 68},  {0x58, 69},   {0x47, 95},   {0x37, 85},   {0x45, 72},   {0x46, 71},   {86, 100},
      {115, 135},  {126, 133},   {0xE01C, 88}, {0xE01D, 228}, {0xE035, 84}, {0xE037, 70}, {0xE038, 230},
      {0xE045, 83}, {0xE048, 82}, {0xE05D, 101}, {240, 241},  {241, 243},   {242, 242},
      // No entry: 255.
      {84, 255},   {85, 255},    {89, 255},    {114, 255},   {116, 255},   {125, 255},   {127, 255},
      {239, 255},  {0, 255},     {0xE011, 255},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MacVkAndText::ScanToHid(c.scan), c.usage) << std::hex << c.scan;
    // Only mapped pairs round-trip; several scan codes share 255.
    if (c.usage != 255) {
      EXPECT_EQ(MacVkAndText::HidToScan(c.usage), c.scan) << std::hex << c.scan;
    }
  }
  EXPECT_EQ(MacVkAndText::HidToScan(255), 0u);
}

// Each listed scan code must have a non-zero evdev code that maps back; 0x45 (Pause) gives 119 and
// 0xE045 (Num Lock) gives 69, and the mouse code 240 has none.
TEST(ScanCodes, LinuxKeyCodesRoundTrip) {
  for (uint32_t scan : {0x01u, 0x1Eu, 0x45u, 0x53u, 0x56u, 0x58u, 0xE01Du, 0xE045u, 0xE048u, 0xE05Bu}) {
    uint16_t code = MacVkAndText::ScanToEvdev(scan);
    ASSERT_NE(code, 0) << std::hex << scan;
    EXPECT_EQ(MacVkAndText::EvdevToScan(code), scan) << std::hex << scan;
  }
  EXPECT_EQ(MacVkAndText::ScanToEvdev(0x45), 119);   // Pause
  EXPECT_EQ(MacVkAndText::ScanToEvdev(0xE045), 69);  // Num Lock
  EXPECT_EQ(MacVkAndText::ScanToEvdev(240), 0);
}

// Printable keys take their character from the layout; the rest come from a fixed table, with
// "Unknown Key" for codes in neither.
TEST(KeyName, LayoutCharacterThenFixedTable) {
  ASSERT_TRUE(KeyboardLayout::Current().Use("us"));
  struct Case {
    uint32_t scan;
    const char* name;
  } us[] = {
      {0x1E, "A"},          {0x02, "1"},        {0x0C, "-"},         {0x35, "/"},
      {0x01, "Escape"},     {0x0E, "BackSpace"}, {0x0F, "Tab"},      {0x1C, "Enter"},
      {0x39, "Space"},      {0x37, "Num *"},    {0x4A, "Num -"},     {0x4E, "Num +"},
      {0x46, "Scroll Lock"}, {0xE037, "Print Screen"}, {0x1D, "L-Ctrl"}, {0x3B, "F1"},
      {0x47, "Num 7"},      {0x53, "Num ."},    {0xE01C, "Num Enter"}, {0xE053, "Delete"},
      {0xE048, "\u2191"},   {0xE05B, "L-Win"},  {240, "Left Click"}, {242, "Middle Click"},
      {0x45, "Pause"},      {0xE045, "Num Lock"}, {0x99, "Unknown Key"},
  };
  for (const Case& c : us) EXPECT_EQ(MacVkAndText::KeyName(c.scan), c.name) << std::hex << c.scan;

  // The layout decides the characters: German swaps Y and Z and has a dead ^.
  if (KeyboardLayout::Current().Use("de")) {
    EXPECT_EQ(MacVkAndText::KeyName(0x15), "Z");
    EXPECT_EQ(MacVkAndText::KeyName(0x2C), "Y");
    EXPECT_EQ(MacVkAndText::KeyName(0x29), "^");
    EXPECT_EQ(MacVkAndText::KeyName(0x27), "\u00D6");
  }
  ASSERT_TRUE(KeyboardLayout::Current().Use("us"));
}

// Language 8 maps both listed keys to 0, while for languages 23 and 99 these cases return the
// virtual key itself.
TEST(VirtualKeys, TablePerLanguage) {
  struct Case {
    int language;
    uint8_t vk;
    uint8_t usage;
  } cases[] = {
      {0, 65, 4},    {1, 90, 29},  {0, 8, 42},    {0, 48, 39},  {0, 57, 38},  {0, 97, 89},  {0, 112, 58},
      {0, 135, 115}, {0, 186, 51}, {0, 240, 241}, {0, 241, 243}, {0, 242, 242}, {0, 250, 250}, {0, 246, 246},
      {3, 65, 20},   {3, 77, 51},  {3, 187, 56},  {5, 186, 47}, {6, 220, 53},  {7, 189, 86},  {7, 223, 46},
      {9, 223, 85},  {15, 89, 29}, {15, 90, 28},  {16, 219, 46}, {21, 220, 53}, {18, 223, 85}, {18, 65, 4},
      {20, 77, 16},  {20, 65, 20}, {22, 191, 45}, {8, 65, 0},   {8, 241, 0},  {23, 65, 65},  {99, 8, 8},
      {2, 65, 20},   {2, 77, 51},  {4, 89, 29},   {4, 90, 28},  {26, 48, 53}, {26, 89, 29},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MacVkAndText::VkToHid(c.language, c.vk), c.usage) << "language " << c.language << " vk " << int(c.vk);
  }
}

// The DPI rows give 1 → 200, 4 → 800, 8 → 1600, 15 → 4800, and 16 falls back to 800; expected
// strings are kept exactly as the code writes them.
TEST(EventText, EveryKind) {
  ASSERT_TRUE(KeyboardLayout::Current().Use("us"));
  struct Case {
    MacroEvent event;
    const char* text;
  } cases[] = {
      {{0, 0, 0, 0, 10}, "[Delay]"},
      {{0, 253, 0, 0, 10}, "[Delay]"},
      {{3, 246, 12, 34, 0}, "[\u2190]:12,[\u2193]:34"},
      {{4, 246, 1, 2, 0}, "[\u2190]:1,[\u2191]:2"},
      {{5, 246, 65535, 0, 0}, "[\u2192]:65535,[\u2193]:0"},
      {{6, 246, 7, 8, 0}, "[\u2192]:7,[\u2191]:8"},
      {{7, 246, 7, 8, 0}, "[X]:eeror,[Y]:eeror"},
      {{9, 248, 1, 0, 0}, "[DPI]:200 "},
      {{9, 248, 4, 0, 0}, "[DPI]:800 "},
      {{9, 248, 8, 0, 0}, "[DPI]:1600 "},
      {{9, 248, 15, 0, 0}, "[DPI]:4800 "},
      {{9, 248, 16, 0, 0}, "[DPI]:800 "},
      {{10, 248, 0, 0, 0}, "[DPI]:\u8FD4\u56DE\u6267\u884C\u524D\u7684\u503C"},
      {{11, 248, 0, 0, 0}, "[DPI]:Error"},
      {{13, 249, 3, 0, 0}, "LED  3 "},
      {{14, 249, 3, 0, 0}, "LED  3"},
      {{16, 249, 3, 0, 0}, "[LED0/1/2]:error"},
      {{1, 4, 0, 0, 0}, "A"},
      {{2, 224, 0, 0, 0}, "L-Ctrl"},
      {{1, 241, 0, 0, 0}, "Left Click"},
      {{1, 243, 0, 0, 0}, "Right Click"},
      {{1, 200, 0, 0, 0}, "Unknown Key"},
  };
  for (const Case& c : cases) {
    MacroRecord r;
    r.SetEvent(0, c.event);
    // EventText reads slot 0 of a record, so num is set to 1 to make that slot part of the macro.
    r.num = 1;
    EXPECT_EQ(EventText(r, 0), c.text);
  }
}

// Values above 65535 are clamped, an absent number gives 0, and x and y start at 1 to show both
// are always written.
TEST(EventText, XYTextParsing) {
  struct Case {
    const char* text;
    uint16_t x, y;
  } cases[] = {
      {"[\u2190]:12,[\u2193]:34", 12, 34}, {"[\u2192]:0,[\u2191]:65535", 0, 65535},
      {"[\u2192]:99999,[\u2191]:70000", 65535, 65535}, {"[\u2192]:,[\u2191]:", 0, 0},
      {"", 0, 0}, {"[\u2192]:5", 5, 0}, {"[X]:eeror,[Y]:eeror", 0, 0},
  };
  for (const Case& c : cases) {
    uint16_t x = 1, y = 1;
    ParseXYText(c.text, x, y);
    EXPECT_EQ(x, c.x) << c.text;
    EXPECT_EQ(y, c.y) << c.text;
  }
}

}  // namespace
}  // namespace pelmora::macro
