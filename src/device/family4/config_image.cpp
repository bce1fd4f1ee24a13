/*
 * Builds the family-4 configuration image as an address-to-byte map from ApplyState alone.
 * PutSettingsBytes writes the fixed settings fields through the bit-level field table.
 * PutKeyTableAndMacros then lays out the per-key entries, the encoded macros and the LED block
 * copies, and records their addresses back into settings fields. BuildConfigImage runs the two in
 * that order, refuses images that reach kImageLimit, and then adds the stamp and optional strings.
 * SplitBlocks cuts the finished map into aligned runs for the memory protocol.
 */
#include "device/family4/config_image.h"

#include <algorithm>

#include "device/family4/image_fields.h"
#include "device/family4/macro_region.h"

namespace pelmora::device {
namespace {

uint8_t U8(int v) { return static_cast<uint8_t>(v & 0xFF); }

// Little-endian: the low byte goes at `address`, the high byte after it.
void Put16(ConfigImage& image, uint16_t address, int value) {
  image[address] = U8(value);
  image[address + 1] = U8(value >> 8);
}

// Element `element` of a settings field; bits of the value beyond the
// field's width are dropped. The bytes it covers exist afterwards.
void Put(ConfigImage& image, Field f, uint64_t value, int element = 0) {
  const ImageField& field = FieldOf(f);
  const int first = field.FirstBit(element);
  // Bit b of the value goes to absolute bit first+b, byte (first+b)/8, so a field may straddle
  // bytes. For example, a 4-bit field at byte 21 shift 4 touches bits 172-175 of byte 21 only, and
  // other bits of that byte are kept.
  for (int b = 0; b < field.width; ++b) {
    uint8_t& byte = image[static_cast<uint16_t>((first + b) / 8)];
    const uint8_t mask = static_cast<uint8_t>(1u << ((first + b) % 8));
    // Indexing the map creates a missing byte as zero, so a field written with 0 still makes its
    // bytes present.
    byte = static_cast<uint8_t>((value >> b) & 1 ? byte | mask : byte & ~mask);
  }
}

// Component i (0-17) of the colours 0-5: red, green, blue of colour 0, then 1...
uint8_t Component(const Nibbles& n, int c) { return c == 0 ? n.r : c == 1 ? n.g : n.b; }

// Device key codes, per-key entries and the macro region, plus the five LED
// blocks after the macros.
bool PutKeyTableAndMacros(const ApplyState& state, ConfigImage& image, ImageBuild& build) {
  // Macros are packed one after another from kMacroRegionStart in profile-then-slot order, and
  // `next` is the first free address.
  int next = kMacroRegionStart;
  for (int p = 0; p < kApplyProfiles; ++p) {
    for (int k = 0; k < kDeviceSlots; ++k) {
      const SlotState& slot = state.slots[p][k];
      uint16_t entryAt = PerKeyEntryAddress(p, k);
      std::array<uint8_t, kPerKeyEntrySize> entry{};
      // Slots whose device code takes no part get an all-zero entry; slots without a macro encode
      // the empty record instead.
      if (TakesPartInMacroTable(slot.deviceCode)) {
        static const macro::MacroRecord kEmpty{};
        const macro::MacroRecord& record = slot.macro ? *slot.macro : kEmpty;
        std::string error;
        auto encoded = EncodeMacro(record, error);
        if (!encoded) {
          build.status = ImageStatus::Unencodable;
          build.error = "profile " + std::to_string(p + 1) + " slot " + std::to_string(k + 1) + ": " + error;
          return false;
        }
        uint16_t start = static_cast<uint16_t>(next);
        entry = PerKeyEntry(slot.keyExtra, start, encoded->eventCount);
        // Each macro's space is rounded up to the alignment and the tail is zero-filled, so the
        // next one starts aligned.
        int size = RoundUpToMacroAlignment(static_cast<int>(encoded->bytes.size()));
        for (int i = 0; i < size; ++i) {
          uint8_t byte = i < static_cast<int>(encoded->bytes.size()) ? encoded->bytes[i] : 0;
          // The guard keeps the 16-bit cast from wrapping onto low addresses; the kImageLimit
          // check below catches the overflow.
          if (next + i < 0x10000) image[static_cast<uint16_t>(next + i)] = byte;
        }
        next += size;
        if (next >= kImageLimit) {
          build.status = ImageStatus::TooLarge;
          build.nextFree = next;
          build.error = "the configuration needs memory up to address " + std::to_string(next - 1) +
                        "; the mouse holds up to " + std::to_string(kImageLimit - 1);
          return false;
        }
      }
      // The entry is written for every slot, after the macro, so the key table always covers all
      // profiles and slots.
      for (int i = 0; i < kPerKeyEntrySize; ++i) image[static_cast<uint16_t>(entryAt + i)] = entry[i];
    }
  }
  build.macroEnd = static_cast<uint16_t>(next);
  Put(image, Field::MacroEnd, static_cast<uint64_t>(next));

  // The model's LED data follows the macros in the same copy form.
  std::array<int, kApplyLedBlocks> at{};
  // `at` keeps each LED block's start. Only blocks 0 and 4 and the end address are stored in the
  // settings fields.
  for (int b = 0; b < kApplyLedBlocks; ++b) {
    at[b] = next;
    for (uint8_t byte : LedBlockCopy(state.ledBlocks[b])) {
      if (next < 0x10000) image[static_cast<uint16_t>(next)] = byte;
      ++next;
    }
  }
  Put(image, Field::LedBlocksStart, static_cast<uint64_t>(at[0]));
  Put(image, Field::StartupLedStart, static_cast<uint64_t>(at[4]));
  Put(image, Field::LedDataEnd, static_cast<uint64_t>(next));
  build.nextFree = next;
  return true;
}

void PutPaddedString(ConfigImage& image, uint16_t address, int size, const std::string& text) {
  for (int i = 0; i < size; ++i) {
    uint8_t c = i < static_cast<int>(text.size()) ? static_cast<uint8_t>(text[i]) : 0;
    // The mouse takes single-byte text; anything beyond ASCII is replaced.
    image[static_cast<uint16_t>(address + i)] = c >= 0x80 ? '?' : c;
  }
}

}  // namespace

Nibbles ColourNibbles(uint32_t colour) {
  // Each 8-bit channel is inverted and scaled to a nibble. For example, 0x102030 gives
  // r=(255-16)/16=14, g=(255-32)/16=13, b=(255-48)/16=12.
  auto n = [](uint32_t c) { return static_cast<uint8_t>((255 - (c & 0xFF)) / 16); };
  return Nibbles{n(colour >> 16), n(colour >> 8), n(colour)};
}

uint8_t ApplyState::LedEnableMask() const {
  uint8_t mask = 0;
  // Bit i is set for each enabled colour i.
  for (int i = 0; i < kApplyLedColours; ++i) mask |= ledColours[i].enabled ? (1 << i) : 0;
  return mask;
}

uint8_t ApplyState::DpiEnableMask() const {
  uint8_t mask = 0;
  for (int i = 0; i < kApplyDpiLevels; ++i) mask |= dpi[i].enabled ? (1 << i) : 0;
  return mask;
}

uint8_t KeyByte(const ApplyState& state, int profile, int slot) {
  // keyFlag and keyType are flat arrays indexed by profile*kKeyByteSlots plus the zero-based slot.
  int t = profile * kKeyByteSlots + slot - 1;
  // Device code in bits 0-4, flag in bit 5, type in bits 6-7. For example, code 3, flag 1 and type
  // 2 give 3+32+128=163.
  return U8((state.slots[profile][slot - 1].deviceCode & 0x1F) + (state.keyFlag[t] & 1) * 32 +
            (state.keyType[t] & 3) * 64);
}

void PutSettingsBytes(const ApplyState& s, ConfigImage& image) {
  const ImageConstants& c = s.constants;
  auto put = [&image](Field f, int64_t value, int element = 0) {
    Put(image, f, static_cast<uint64_t>(value), element);
  };
  // Every reserved field first, so each byte of the table is present even
  // where nothing sets a bit of it.
  for (Field f : {Field::Reserved17, Field::Reserved31, Field::Reserved52, Field::Reserved64, Field::Reserved92,
                  Field::Reserved108, Field::Reserved119, Field::Reserved153})
    put(f, 0);
  put(Field::Signature, 0x5A);
  put(Field::ProfileMarker, 3);
  put(Field::CurrentProfile, s.curProfile);
  put(Field::CA, c.CA);
  put(Field::CB, c.CB);
  // Profile 1's keys are split: slots 1-9 at bytes 8-16 and slots 10-12 at bytes 59-61.
  for (int slot = 1; slot <= 9; ++slot) put(Field::KeysProfile1Low, KeyByte(s, 0, slot), slot - 1);
  for (int slot = 10; slot <= 12; ++slot) put(Field::KeysProfile1High, KeyByte(s, 0, slot), slot - 10);
  for (int slot = 1; slot <= 12; ++slot) {
    put(Field::KeysProfile2, KeyByte(s, 1, slot), slot - 1);
    put(Field::KeysProfile3, KeyByte(s, 2, slot), slot - 1);
    put(Field::KeysProfile4, KeyByte(s, 3, slot), slot - 1);
  }
  for (int i = 0; i < kApplyDpiLevels; ++i) {
    // GearHighBits is one bit wide, so only bit 4 of the gear survives. The low four bits go to
    // the even or odd nibble array, element i/2. For example, level 3 with gear 0x13 sets high bit
    // 3 to 1 and GearsOdd element 1 to 3.
    put(Field::GearHighBits, s.dpi[i].gear >> 4, i);
    put(i % 2 == 0 ? Field::GearsEven : Field::GearsOdd, s.dpi[i].gear, i / 2);
  }
  put(Field::CC, c.CC);
  put(Field::CD, c.CD);
  put(Field::CE, c.CE);
  put(Field::CF, c.CF);
  put(Field::CurrentDpi, s.curDpi);
  put(Field::CG, c.CG);
  put(Field::CH, c.CH);
  put(Field::CI, c.CI);
  put(Field::CJ, c.CJ);
  put(Field::DpiEnableMask, s.DpiEnableMask());
  // Without CK the fire value is stored divided by 8.
  put(Field::FireValue, c.CK ? s.fireValue : s.fireValue / 8);
  // Lighting mode 13 always stores speed code 7.
  put(Field::LedSpeed, s.ledMode == 13 ? 7 : s.ledSpeedCode);
  put(Field::LedModeLow, s.ledMode);
  put(Field::LedModeHigh, s.ledMode >> 3);
  put(Field::CL, c.CL);
  put(Field::LedEnableMask, s.LedEnableMask());
  put(Field::LedMaskMarker, 1);
  put(Field::PollingCode, s.pollingCode);
  for (int i = 0; i < 18; ++i) {
    // i/3 picks the level or colour and i%3 the component; DPI colours take the low nibbles and
    // LED colours the high nibbles of bytes 32-49.
    put(Field::DpiColours, Component(s.dpi[i / 3].colour, i % 3), i);
    put(Field::LedColours, Component(s.ledColours[i / 3].colour, i % 3), i);
  }
  put(Field::CM, c.CM);
  put(Field::CN, c.CN);
  put(Field::COMinusOne, c.CO - 1);
  put(Field::Direction, s.direction);
  put(Field::Symmetry, s.symmetry ? 1 : 0);
  put(Field::CP, c.CP);
  // Colour 6 does not fit the 18-nibble arrays and has its own nibbles at bytes 62-63.
  const Nibbles& six = s.ledColours[6].colour;
  put(Field::Led6Red, six.r);
  put(Field::Led6Green, six.g);
  put(Field::Led6Blue, six.b);
  put(Field::Brightness, s.ledBrightnessCode);
  put(Field::CQ, c.CQ);
  // MacroEnd to LedDataEnd belong to the macro region and are filled with it.
  put(Field::LedDataMarker, 1);
  put(Field::LedCopyMarker, 1);
  put(Field::LedForCfg, s.ledForCfg ? 1 : 0);
  put(Field::LayoutMarker, 2);
  put(Field::KeyTableMarker, 0x40);
}

ImageBuild BuildConfigImage(const ApplyState& state) {
  ImageBuild build;
  ConfigImage image;
  PutSettingsBytes(state, image);
  // On failure the build is returned with its status and error and an empty image.
  if (!PutKeyTableAndMacros(state, image, build)) return build;
  // The LED blocks after the macros can still push the end past the limit.
  if (build.nextFree >= kImageLimit) {
    build.status = ImageStatus::TooLarge;
    build.error = "the configuration needs memory up to address " + std::to_string(build.nextFree - 1) +
                  "; the mouse holds up to " + std::to_string(kImageLimit - 1);
    return build;
  }
  // Counted before the stamp and strings are added, so progress is based on the image proper only.
  build.dataBytes = static_cast<int>(image.size());
  Put16(image, kStampAddress, state.randomNum);
  if (state.devStringEnabled) PutPaddedString(image, kDevStringAddress, kDevStringSize, state.devString);
  if (state.manuStringEnabled) PutPaddedString(image, kManuStringAddress, kManuStringSize, state.manuString);
  build.image = std::move(image);
  return build;
}

// A new block starts at a gap, at a multiple of `length`, or when the block is full. With length
// 16, addresses 0x0E-0x12 give a block at 0x0E of 2 bytes and one at 0x10 of 3 bytes.
std::vector<Block> SplitBlocks(const ConfigImage& image, int length) {
  std::vector<Block> blocks;
  int expected = -1;  // address that would continue the current block
  for (const auto& [address, byte] : image) {
    bool extend = !blocks.empty() && address == expected && address % length != 0 &&
                  static_cast<int>(blocks.back().data.size()) < length;
    if (!extend) blocks.push_back(Block{address, {}});
    blocks.back().data.push_back(byte);
    expected = address + 1;
  }
  return blocks;
}

}  // namespace pelmora::device
