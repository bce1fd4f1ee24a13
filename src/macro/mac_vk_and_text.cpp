/*
 * Converts between the per-language vk codes, set-1 scan codes, HID usages and Linux key codes,
 * and names keys for display. VkToHid picks one of the tables that VkTables builds once. ScanToHid
 * and HidToScan read the same pair list in opposite directions. KeyName asks the current keyboard
 * layout for a character and falls back to the fixed name list. Scan and Linux codes convert only
 * through platform's table.
 */
#include "macro/mac_vk_and_text.h"

#include "platform/scan_codes.h"

#include <array>
#include <initializer_list>
#include <utility>

#include "macro/keyboard_layout.h"
#include "macro/text.h"

namespace pelmora::macro {

namespace {

using Pairs = std::initializer_list<std::pair<unsigned, unsigned>>;
using VkTable = std::array<uint8_t, 256>;

// Set-1 make codes (plain and 0xE0-extended) -> HID usages.
constexpr std::pair<uint32_t, uint8_t> kScanToHid[] = {
    {0x01, 41},    {0x02, 30},    {0x03, 31},    {0x04, 32},   {0x05, 33},   {0x06, 34},    {0x07, 35},
    {0x08, 36},    {0x09, 37},    {0x0A, 38},    {0x0B, 39},   {0x0C, 45},   {0x0D, 46},    {0x0E, 42},
    {0x0F, 43},    {0x10, 20},    {0x11, 26},    {0x12, 8},    {0x13, 21},   {0x14, 23},    {0x15, 28},
    {0x16, 24},    {0x17, 12},    {0x18, 18},    {0x19, 19},   {0x1A, 47},   {0x1B, 48},    {0x1C, 40},
    {0x1D, 224},   {0x1E, 4},     {0x1F, 22},    {0x20, 7},    {0x21, 9},    {0x22, 10},    {0x23, 11},
    {0x24, 13},    {0x25, 14},    {0x26, 15},    {0x27, 51},   {0x28, 52},   {0x29, 53},    {0x2A, 225},
    {0x2B, 49},    {0x2C, 29},    {0x2D, 27},    {0x2E, 6},    {0x2F, 25},   {0x30, 5},     {0x31, 17},
    {0x32, 16},    {0x33, 54},    {0x34, 55},    {0x35, 56},   {0x36, 229},  {0x37, 85},    {0x38, 226},
    {0x39, 44},    {0x3A, 57},    {0x3B, 58},    {0x3C, 59},   {0x3D, 60},   {0x3E, 61},    {0x3F, 62},
    {0x40, 63},    {0x41, 64},    {0x42, 65},    {0x43, 66},   {0x44, 67},   {0x45, 72},    {0x46, 71},
    {0x47, 95},    {0x48, 96},    {0x49, 97},    {0x4A, 86},   {0x4B, 92},   {0x4C, 93},    {0x4D, 94},
    {0x4E, 87},    {0x4F, 89},    {0x50, 90},    {0x51, 91},   {0x52, 98},   {0x53, 99},    {0x56, 100},
    {0x57, 68},    {0x58, 69},    {0x73, 135},   {0x7E, 133},  {0xE01C, 88}, {0xE01D, 228}, {0xE035, 84},
    {0xE036, 229}, {0xE037, 70},  {0xE038, 230}, {0xE045, 83}, {0xE047, 74}, {0xE048, 82},  {0xE049, 75},
    {0xE04B, 80},  {0xE04D, 79},  {0xE04F, 77},  {0xE050, 81}, {0xE051, 78}, {0xE052, 73},  {0xE053, 76},
    {0xE05B, 227}, {0xE05C, 231}, {0xE05D, 101}, {240, 241},   {241, 243},   {242, 242},
};

// Names by scan code, used when the layout gives no printable character or the key is in
// kNamedFromTable. It also covers the three click pseudo codes.
constexpr std::pair<uint32_t, const char*> kFixedNames[] = {
    {1, "Escape"},
    {14, "BackSpace"},
    {15, "Tab"},
    {28, "Enter"},
    {29, "L-Ctrl"},
    {42, "L-Shift"},
    {53, "/"},
    {55, "Num *"},
    {56, "L-Alt"},
    {57, "Space"},
    {58, "Caps Lock"},
    {59, "F1"},
    {60, "F2"},
    {61, "F3"},
    {62, "F4"},
    {63, "F5"},
    {64, "F6"},
    {65, "F7"},
    {66, "F8"},
    {67, "F9"},
    {68, "F10"},
    {69, "Pause"},
    {70, "Scroll Lock"},
    {71, "Num 7"},
    {72, "Num 8"},
    {73, "Num 9"},
    {74, "Num -"},
    {75, "Num 4"},
    {76, "Num 5"},
    {77, "Num 6"},
    {78, "Num +"},
    {79, "Num 1"},
    {80, "Num 2"},
    {81, "Num 3"},
    {82, "Num 0"},
    {83, "Num ."},
    {126, "Num ."},
    {87, "F11"},
    {88, "F12"},
    {240, "Left Click"},
    {241, "Right Click"},
    {242, "Middle Click"},
    {0xE01C, "Num Enter"},
    {0xE01D, "R-Ctrl"},
    {0xE035, "Num /"},
    {0xE036, "R-Shift"},
    {0xE037, "Print Screen"},
    {0xE038, "R-Alt"},
    {0xE045, "Num Lock"},
    {0xE047, "Home"},
    {0xE048, "\u2191"},
    {0xE049, "Page Up"},
    {0xE04B, "\u2190"},
    {0xE04D, "\u2192"},
    {0xE04F, "End"},
    {0xE050, "\u2193"},
    {0xE051, "Page Down"},
    {0xE052, "Insert"},
    {0xE053, "Delete"},
    {0xE05B, "L-Win"},
    {0xE05C, "R-Win"},
    {0xE05D, "App"},
};

// Scan codes whose layout character is not used as their name.
constexpr uint32_t kNamedFromTable[] = {1, 14, 15, 28, 55, 57, 70, 74, 78, 0xE037};


// Starts from the identity mapping, so a vk that is neither listed nor in a range keeps its own
// number. The listed pairs come next, then the contiguous ranges.
VkTable BaseVkTable() {
  VkTable t{};
  for (unsigned i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>(i);
  for (auto [vk, usage] :
       Pairs{{8, 42},    {9, 43},   {12, 156}, {13, 40},   {19, 72},   {20, 57},   {27, 41},   {32, 44},
             {33, 75},   {34, 78},  {35, 77},  {36, 74},   {37, 80},   {38, 82},   {39, 79},   {40, 81},
             {41, 119},  {43, 116}, {44, 70},  {45, 73},   {46, 76},   {47, 117},  {48, 39},   {91, 227},
             {92, 231},  {93, 101}, {96, 98},  {106, 85},  {107, 87},  {108, 159}, {109, 86},  {110, 99},
             {111, 84},  {144, 83}, {145, 71}, {160, 225}, {161, 229}, {162, 224}, {163, 228}, {164, 226},
             {165, 230}, {186, 51}, {187, 46}, {188, 54},  {189, 45},  {190, 55},  {191, 56},  {192, 53},
             {219, 47},  {220, 49}, {221, 48}, {222, 52},  {240, 241}, {241, 243}, {242, 242}}) {
    t[vk] = static_cast<uint8_t>(usage);
  }
  // The ranges run after the pairs and would override any pair inside them. Examples: vk 49 gives
  // 30, vk 65 gives 4 and vk 90 gives 29, vk 97 gives 89, vk 112 gives 58, vk 124 gives 104.
  for (unsigned vk = 49; vk <= 57; ++vk) t[vk] = static_cast<uint8_t>(30 + vk - 49);
  for (unsigned vk = 65; vk <= 90; ++vk) t[vk] = static_cast<uint8_t>(4 + vk - 65);
  for (unsigned vk = 97; vk <= 105; ++vk) t[vk] = static_cast<uint8_t>(89 + vk - 97);
  for (unsigned vk = 112; vk <= 123; ++vk) t[vk] = static_cast<uint8_t>(58 + vk - 112);
  for (unsigned vk = 124; vk <= 135; ++vk) t[vk] = static_cast<uint8_t>(104 + vk - 124);
  return t;
}

// A language table is the base table with a few entries overridden; every vk not in changes keeps
// its base value.
VkTable Variant(Pairs changes) {
  VkTable t = BaseVkTable();
  for (auto [vk, usage] : changes) t[vk] = static_cast<uint8_t>(usage);
  return t;
}

// Holds all language tables, built together on the first call to Tables(). zero keeps every entry
// 0, so VkToHid gives 0 for any vk under that index.
struct VkTables {
  VkTable identity{};
  VkTable zero{};
  VkTable base = BaseVkTable();
  VkTable belgian = Variant({{65, 20},
                             {77, 51},
                             {81, 4},
                             {87, 29},
                             {90, 26},
                             {186, 48},
                             {187, 56},
                             {188, 16},
                             {189, 46},
                             {190, 54},
                             {191, 55},
                             {192, 52},
                             {219, 45},
                             {221, 47},
                             {222, 53}});
  VkTable spanish =
      Variant({{186, 47}, {187, 48}, {189, 56}, {191, 49}, {192, 51}, {219, 45}, {220, 53}, {221, 46}});
  VkTable russian = Variant({{189, 86}, {223, 46}});
  VkTable portuguese = Variant(
      {{186, 48}, {187, 47}, {189, 56}, {191, 49}, {192, 51}, {219, 45}, {220, 53}, {221, 46}, {223, 85}});
  VkTable czech = Variant({{89, 29}, {90, 28}, {187, 45}, {189, 56}, {191, 46}});
  VkTable nordic =
      Variant({{186, 48}, {187, 45}, {189, 56}, {191, 49}, {192, 51}, {219, 46}, {220, 53}, {221, 47}});
  VkTable brazilian = Variant({{223, 85}});
  VkTable flemish = Variant({{65, 20},
                             {81, 4},
                             {87, 29},
                             {90, 26},
                             {186, 48},
                             {187, 56},
                             {188, 16},
                             {189, 46},
                             {190, 54},
                             {191, 55},
                             {192, 52},
                             {219, 45},
                             {221, 47},
                             {222, 53}});
  VkTable slovenian = Variant({{189, 56}, {191, 45}, {223, 46}});
  // French AZERTY: the letters A/Q, Z/W and M move, the punctuation keys
  // carry their own virtual keys.
  VkTable french = Variant({{65, 20},
                            {77, 51},
                            {81, 4},
                            {87, 29},
                            {90, 26},
                            {186, 48},
                            {187, 46},
                            {188, 16},
                            {190, 54},
                            {191, 55},
                            {192, 52},
                            {219, 45},
                            {220, 49},
                            {221, 47},
                            {222, 53},
                            {223, 56},
                            {226, 100}});
  // German QWERTZ.
  VkTable german = Variant({{89, 29},
                            {90, 28},
                            {186, 47},
                            {187, 48},
                            {188, 54},
                            {189, 56},
                            {190, 55},
                            {191, 49},
                            {192, 51},
                            {219, 45},
                            {220, 53},
                            {221, 46},
                            {222, 52},
                            {226, 100}});
  // Hungarian QWERTZ: 0 left of 1, the accented vowels on the punctuation keys.
  VkTable hungarian = Variant({{48, 53},
                               {89, 29},
                               {90, 28},
                               {186, 51},
                               {187, 46},
                               {188, 54},
                               {189, 56},
                               {190, 55},
                               {191, 45},
                               {192, 39},
                               {219, 47},
                               {220, 49},
                               {221, 48},
                               {222, 52},
                               {226, 100}});

  // Several indices share one table, and any index not listed, negative ones included, gets
  // identity. Example: index 6 gives spanish and index 23 gives identity.
  const VkTable& For(int index) const {
    switch (index) {
      case 0:
      case 1:
      case 10:
      case 11:
      case 12:
      case 13:
      case 14:
      case 17:
      case 19:
        return base;
      case 2:
        return french;
      case 3:
        return belgian;
      case 4:
        return german;
      case 5:
      case 6:
        return spanish;
      case 7:
        return russian;
      case 8:
        return zero;
      case 9:
        return portuguese;
      case 15:
        return czech;
      case 16:
      case 21:
        return nordic;
      case 18:
        return brazilian;
      case 20:
        return flemish;
      case 22:
        return slovenian;
      case 26:
        return hungarian;
      default:
        return identity;
    }
  }

  // identity is filled here, after the member initializers have built the other tables.
  VkTables() {
    for (unsigned i = 0; i < 256; ++i) identity[i] = static_cast<uint8_t>(i);
  }
};

// A static local: the tables are built once, on the first call, and only read afterwards.
const VkTables& Tables() {
  static const VkTables tables;
  return tables;
}

// Linear scan that returns a pointer to the value of the first entry whose key matches, or
// nullptr; the return type follows the table's value type.
template <typename Table, typename Key>
auto Lookup(const Table& table, Key key) -> decltype(&table[0].second) {
  for (const auto& entry : table) {
    if (entry.first == key) return &entry.second;
  }
  return nullptr;
}

}  // namespace

// vk is a uint8_t, so indexing the 256-entry table cannot go out of range.
uint8_t MacVkAndText::VkToHid(int languageIndex, uint8_t vk) { return Tables().For(languageIndex)[vk]; }

uint8_t MacVkAndText::ScanToHid(uint32_t scan) {
  const uint8_t* usage = Lookup(kScanToHid, scan);
  // 255 marks a scan code with no usage.
  return usage ? *usage : 255;
}

uint32_t MacVkAndText::HidToScan(uint8_t usage) {
  // 255, ScanToHid's marker for no usage, has no scan code.
  if (usage == 255) return 0;
  // Reverse lookup over the same pairs. When several scan codes share a usage, the one listed
  // first is returned; 0 when none matches.
  for (const auto& [scan, u] : kScanToHid) {
    if (u == usage) return scan;
  }
  return 0;
}

std::string MacVkAndText::FixedKeyName(uint32_t scan) {
  const char* const* name = Lookup(kFixedNames, scan);
  // Unlisted scan codes are named "Unknown Key".
  return name ? *name : "Unknown Key";
}

std::string MacVkAndText::KeyName(uint32_t scan) {
  bool fromTable = false;
  // Keys in kNamedFromTable skip the layout even when it would give a character.
  for (uint32_t s : kNamedFromTable) fromTable |= s == scan;
  if (!fromTable) {
    // The scan code becomes the Linux code that KeyCharacter expects. KeyCharacter is empty for
    // code 0, for keys without exactly one symbol, and for control characters.
    if (auto c = KeyboardLayout::Current().KeyCharacter(ScanToEvdev(scan))) {
      std::u16string units;
      // The code point is encoded as UTF-16 for Utf16ToUtf8. Example: 0x1F600 leaves 0xF600,
      // giving the high unit 0xD800 + 0x3D = 0xD83D and the low unit 0xDC00 + 0x200 = 0xDE00.
      if (*c >= 0x10000) {
        units += static_cast<char16_t>(0xD800 + ((*c - 0x10000) >> 10));
        units += static_cast<char16_t>(0xDC00 + ((*c - 0x10000) & 0x3FF));
      } else {
        units += static_cast<char16_t>(*c);
      }
      return Utf16ToUtf8(units);
    }
  }
  // Reached for table-named keys and whenever the layout has no printable character for the key.
  return FixedKeyName(scan);
}

// One conversion table for the whole program lives at the input edge.
uint16_t MacVkAndText::ScanToEvdev(uint32_t scan) { return platform::ScanToLinuxKey(scan); }

// Both directions are delegated to platform, so this file keeps no evdev table of its own.
uint32_t MacVkAndText::EvdevToScan(uint16_t code) { return platform::LinuxKeyToScan(code); }

}  // namespace pelmora::macro
