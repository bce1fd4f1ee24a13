#pragma once
// The settings bytes of a family-4 configuration image (0-127 and 152-157)
// as one table of named fields. A field is `width` bits from bit `shift` of
// byte `address` on, little-endian across bytes; a repeated field has
// `count` elements, each `stride` bits after the one before. The table is
// checked at compile time: every entry sits at its name's index and no two
// fields share a bit, so a new field cannot silently overwrite another.

#include <array>
#include <cstddef>
#include <cstdint>

namespace pelmora::device {

enum class Field : uint8_t {
  Signature,      // 0x5A
  ProfileMarker,  // 3
  CurrentProfile,
  CB,
  CA,
  KeysProfile1Low,  // key bytes of slots 1-9 of profile 1
  Reserved17,
  GearHighBits,  // bit 4 of each DPI level's gear
  CC,
  CD,
  CE,
  CF,
  GearsEven,  // low four bits of the gears of levels 0, 2, 4
  GearsOdd,   // ... and of levels 1, 3, 5
  CurrentDpi,
  CG,
  CH,
  CI,
  CJ,
  DpiEnableMask,
  FireValue,
  LedSpeed,
  LedModeLow,  // bits 0-2 of the lighting mode
  CL,
  LedEnableMask,
  LedMaskMarker,  // 1
  PollingCode,
  Reserved31,
  DpiColours,  // 18 nibbles: red, green, blue of levels 0-5
  LedColours,  // 18 nibbles: red, green, blue of colours 0-5
  CM,
  CN,
  LedModeHigh,  // bit 3 of the lighting mode
  Reserved52,
  COMinusOne,
  Direction,
  Symmetry,
  CP,
  KeysProfile1High,  // key bytes of slots 10-12 of profile 1
  Led6Green,
  Led6Red,
  Led6Blue,
  Brightness,
  CQ,
  Reserved64,
  KeysProfile2,
  KeysProfile3,
  Reserved92,
  KeysProfile4,
  Reserved108,
  MacroEnd,        // first address after the macros
  LedBlocksStart,  // the lighting blocks copied after the macros
  StartupLedStart,
  LedDataEnd,
  LedDataMarker,  // 1
  LedCopyMarker,  // 1
  LedForCfg,
  Reserved119,
  LayoutMarker,  // 2
  KeyTableMarker,  // 0x40
  Reserved153,
  kCount
};

struct ImageField {
  Field id;
  uint16_t address = 0;
  uint8_t shift = 0;
  uint8_t width = 0;  // bits, at most 64
  uint8_t count = 1;
  uint16_t stride = 8;
  constexpr int FirstBit(int element) const { return address * 8 + shift + element * stride; }
  // The bytes the field (all its elements) touches.
  constexpr int FirstByte() const { return FirstBit(0) / 8; }
  constexpr int LastByte() const { return (FirstBit(count - 1) + width - 1) / 8; }
};

inline constexpr std::array<ImageField, static_cast<size_t>(Field::kCount)> kSettingsFields{{
    {Field::Signature, 0, 0, 8},
    {Field::ProfileMarker, 1, 0, 2},
    {Field::CurrentProfile, 1, 5, 2},
    {Field::CB, 7, 0, 2},
    {Field::CA, 7, 4, 1},
    {Field::KeysProfile1Low, 8, 0, 8, 9},
    {Field::Reserved17, 17, 0, 16},
    {Field::GearHighBits, 19, 0, 1, 6, 1},
    {Field::CC, 20, 0, 1},
    {Field::CD, 20, 1, 1},
    {Field::CE, 20, 2, 1},
    {Field::CF, 20, 3, 1},
    {Field::GearsEven, 21, 4, 4, 3},
    {Field::GearsOdd, 21, 0, 4, 3},
    {Field::CurrentDpi, 24, 0, 3},
    {Field::CG, 24, 3, 1},
    {Field::CH, 24, 4, 1},
    {Field::CI, 24, 5, 1},
    {Field::CJ, 24, 6, 1},
    {Field::DpiEnableMask, 25, 0, 8},
    {Field::FireValue, 26, 0, 16},
    {Field::LedSpeed, 28, 0, 3},
    {Field::LedModeLow, 28, 4, 3},
    {Field::CL, 28, 7, 1},
    {Field::LedEnableMask, 29, 0, 7},
    {Field::LedMaskMarker, 29, 7, 1},
    {Field::PollingCode, 30, 0, 8},
    {Field::Reserved31, 31, 0, 8},
    {Field::DpiColours, 32, 0, 4, 18},
    {Field::LedColours, 32, 4, 4, 18},
    {Field::CM, 50, 0, 14},
    {Field::CN, 51, 6, 1},
    {Field::LedModeHigh, 51, 7, 1},
    {Field::Reserved52, 52, 0, 48},
    {Field::COMinusOne, 58, 0, 4},
    {Field::Direction, 58, 4, 2},
    {Field::Symmetry, 58, 6, 1},
    {Field::CP, 58, 7, 1},
    {Field::KeysProfile1High, 59, 0, 8, 3},
    {Field::Led6Green, 62, 0, 4},
    {Field::Led6Red, 62, 4, 4},
    {Field::Led6Blue, 63, 0, 4},
    {Field::Brightness, 63, 4, 3},
    {Field::CQ, 63, 7, 1},
    {Field::Reserved64, 64, 0, 32},
    {Field::KeysProfile2, 68, 0, 8, 12},
    {Field::KeysProfile3, 80, 0, 8, 12},
    {Field::Reserved92, 92, 0, 32},
    {Field::KeysProfile4, 96, 0, 8, 12},
    {Field::Reserved108, 108, 0, 16},
    {Field::MacroEnd, 110, 0, 16},
    {Field::LedBlocksStart, 112, 0, 16},
    {Field::StartupLedStart, 114, 0, 16},
    {Field::LedDataEnd, 116, 0, 16},
    {Field::LedDataMarker, 118, 0, 1},
    {Field::LedCopyMarker, 118, 4, 1},
    {Field::LedForCfg, 118, 7, 1},
    {Field::Reserved119, 119, 0, 32},
    {Field::LayoutMarker, 127, 0, 8},
    {Field::KeyTableMarker, 152, 0, 8},
    {Field::Reserved153, 153, 0, 40},
}};

constexpr const ImageField& FieldOf(Field f) { return kSettingsFields[static_cast<size_t>(f)]; }

// Every entry at the index of its name, within 64 bits.
template <size_t N>
constexpr bool FieldsInOrder(const std::array<ImageField, N>& table) {
  for (size_t i = 0; i < N; ++i)
    if (static_cast<size_t>(table[i].id) != i || table[i].width == 0 || table[i].width > 64 ||
        table[i].count == 0)
      return false;
  return true;
}

// No bit of the image belongs to two fields (or two elements of one).
template <size_t N>
constexpr bool FieldsApart(const std::array<ImageField, N>& table) {
  struct Run {
    int first, end;
  };
  auto runOf = [&table](size_t i, int e) {
    const int first = table[i].FirstBit(e);
    return Run{first, first + table[i].width};
  };
  for (size_t i = 0; i < N; ++i)
    for (int e = 0; e < table[i].count; ++e)
      for (size_t j = i; j < N; ++j)
        for (int f = (j == i ? e + 1 : 0); f < table[j].count; ++f) {
          const Run a = runOf(i, e), b = runOf(j, f);
          if (a.first < b.end && b.first < a.end) return false;
        }
  return true;
}

static_assert(FieldsInOrder(kSettingsFields), "an image field is out of place");
static_assert(FieldsApart(kSettingsFields), "two image fields share a bit");

}  // namespace pelmora::device
