/*
 * Builds, from an ApplyState, the address-to-byte image that the mouse's configuration memory
 * should hold. PutSettingsBytes packs the settings into fixed addresses below 158.
 * PutKeyTableAndMacros writes the per-key entries, the encoded macros and the LED blocks, and
 * records their addresses at 110-117. BuildConfigImage runs these two in order, checks the size,
 * then adds the stamp and the optional strings. SplitBlocks cuts the result into runs that
 * BlockWrite accepts, and a failure comes back only as the ImageBuild's status and error.
 */
#include "device/config_image.h"

#include <algorithm>

#include "device/macro_region.h"

namespace pelmora::device {
namespace {

uint8_t U8(int v) { return static_cast<uint8_t>(v & 0xFF); }

// Little-endian: 0x1234 at 110 puts 0x34 at 110 and 0x12 at 111.
void Put16(ConfigImage& image, uint16_t address, int value) {
  image[address] = U8(value);
  image[address + 1] = U8(value >> 8);
}

void Zero(ConfigImage& image, uint16_t first, uint16_t last) {
  for (int a = first; a <= last; ++a) image[static_cast<uint16_t>(a)] = 0;
}

// Component i (0-17) of the colours 0-5: red, green, blue of colour 0, then 1...
uint8_t Component(const Nibbles& n, int c) { return c == 0 ? n.r : c == 1 ? n.g : n.b; }

// Device key codes, per-key entries and the macro region, plus the five LED
// blocks after the macros.
bool PutKeyTableAndMacros(const ApplyState& state, ConfigImage& image, ImageBuild& build) {
  int next = kMacroRegionStart;
  for (int p = 0; p < kApplyProfiles; ++p) {
    for (int k = 0; k < kDeviceSlots; ++k) {
      const SlotState& slot = state.slots[p][k];
      uint16_t entryAt = PerKeyEntryAddress(p, k);
      std::array<uint8_t, kPerKeyEntrySize> entry{};
      // A slot with no macro still encodes an empty record and gets an entry. Other slots get the
      // all-zero entry written below.
      if (TakesPartInMacroTable(slot.deviceCode)) {
        static const macro::MacroRecord kEmpty{};
        const macro::MacroRecord& record = slot.macro ? *slot.macro : kEmpty;
        std::string error;
        auto encoded = EncodeMacro(record, error);
        if (!encoded) {
          build.status = ImageStatus::Unencodable;
          // Stops the whole build, and shows profile and slot 1-based, as in "profile 2 slot 5:
          // ...".
          build.error = "profile " + std::to_string(p + 1) + " slot " + std::to_string(k + 1) + ": " + error;
          return false;
        }
        uint16_t start = static_cast<uint16_t>(next);
        entry = PerKeyEntry(slot.keyExtra, start, encoded->eventCount);
        int size = RoundUpToMacroAlignment(static_cast<int>(encoded->bytes.size()));
        for (int i = 0; i < size; ++i) {
          uint8_t byte = i < static_cast<int>(encoded->bytes.size()) ? encoded->bytes[i] : 0;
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
      for (int i = 0; i < kPerKeyEntrySize; ++i) image[static_cast<uint16_t>(entryAt + i)] = entry[i];
    }
  }
  build.macroEnd = static_cast<uint16_t>(next);
  // Addresses 110-111 keep the macro end, 112-113 the start of LED block 0, 114-115 the start of
  // block 4, and 116-117 the end of the LED data.
  Put16(image, 110, next);

  // The model's LED data follows the macros in the same copy form.
  std::array<int, kApplyLedBlocks> at{};
  for (int b = 0; b < kApplyLedBlocks; ++b) {
    at[b] = next;
    for (uint8_t byte : LedBlockCopy(state.ledBlocks[b])) {
      if (next < 0x10000) image[static_cast<uint16_t>(next)] = byte;
      ++next;
    }
  }
  Put16(image, 112, at[0]);
  Put16(image, 114, at[4]);
  Put16(image, 116, next);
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
  // Each channel is inverted and scaled to 4 bits as (255 - c) / 16. White gives 0, 0, 0, black
  // gives 15, 15, 15, and 0x80 gives 7.
  auto n = [](uint32_t c) { return static_cast<uint8_t>((255 - (c & 0xFF)) / 16); };
  return Nibbles{n(colour >> 16), n(colour >> 8), n(colour)};
}

uint8_t ApplyState::LedEnableMask() const {
  uint8_t mask = 0;
  for (int i = 0; i < kApplyLedColours; ++i) mask |= ledColours[i].enabled ? (1 << i) : 0;
  return mask;
}

uint8_t ApplyState::DpiEnableMask() const {
  uint8_t mask = 0;
  for (int i = 0; i < kApplyDpiLevels; ++i) mask |= dpi[i].enabled ? (1 << i) : 0;
  return mask;
}

uint8_t KeyByte(const ApplyState& state, int profile, int slot) {
  // Slot is 1-based. Bits 0-4 hold the device code, bit 5 the flag and bits 6-7 the type, so code
  // 3, flag 1 and type 2 give 3 + 32 + 128 = 163.
  int t = profile * kKeyByteSlots + slot - 1;
  return U8((state.slots[profile][slot - 1].deviceCode & 0x1F) + (state.keyFlag[t] & 1) * 32 +
            (state.keyType[t] & 3) * 64);
}

void PutSettingsBytes(const ApplyState& s, ConfigImage& image) {
  const ImageConstants& c = s.constants;
  image[0] = 0x5A;
  image[1] = U8(((s.curProfile & 3) << 5) | 3);
  image[7] = U8(((c.CA & 1) << 4) | (c.CB & 3));
  // Profile 0's key bytes sit at 8-16 and 59-61. Profiles 1, 2 and 3 fill 68-79, 80-91 and 96-107.
  for (int slot = 1; slot <= 9; ++slot) image[7 + slot] = KeyByte(s, 0, slot);
  image[17] = 0;
  image[18] = 0;
  uint8_t gearHigh = 0;
  // Bit 4 of each gear gathers in byte 19, while the low nibbles go two per byte into 21-23. Gear
  // 18 (0x12) sets its bit in 19 and leaves 2 in its nibble.
  for (int i = 0; i < kApplyDpiLevels; ++i) gearHigh |= ((s.dpi[i].gear >> 4) & 1) << i;
  image[19] = gearHigh;
  image[20] = U8((c.CC & 1) | (c.CD & 1) << 1 | (c.CE & 1) << 2 | (c.CF & 1) << 3);
  for (int i = 0; i < 3; ++i)
    image[21 + i] = U8((s.dpi[2 * i].gear & 15) << 4 | (s.dpi[2 * i + 1].gear & 15));
  image[24] = U8((s.curDpi & 7) | (c.CG & 1) << 3 | (c.CH & 1) << 4 | (c.CI & 1) << 5 | (c.CJ & 1) << 6);
  image[25] = s.DpiEnableMask();
  Put16(image, 26, c.CK ? s.fireValue : s.fireValue / 8);
  // Mode 13 forces speed 7. Mode bits 0-2 go to bits 4-6 here and bit 3 goes to bit 7 of byte 51,
  // so mode 13 (0b1101) puts 5 here and sets that bit.
  int speed = s.ledMode == 13 ? 7 : s.ledSpeedCode;
  image[28] = U8((speed & 7) | (s.ledMode & 7) << 4 | (c.CL & 1) << 7);
  image[29] = U8(s.LedEnableMask() | 0x80);
  image[30] = U8(s.pollingCode);
  image[31] = 0;
  for (int i = 0; i < 18; ++i) {
    uint8_t dpi = Component(s.dpi[i / 3].colour, i % 3);
    uint8_t led = Component(s.ledColours[i / 3].colour, i % 3);
    // The high nibble is the lighting component and the low nibble the DPI one. i / 3 picks the
    // colour and i % 3 the channel, so byte 36 is green of colour 1.
    image[32 + i] = U8((led & 15) << 4 | (dpi & 15));
  }
  image[50] = U8(c.CM);
  // CM's low byte is at 50, and its bits 8-13 go here.
  image[51] = U8(((s.ledMode >> 3) & 1) << 7 | (c.CN & 1) << 6 | ((c.CM >> 8) & 0x3F));
  Zero(image, 52, 57);
  // CO is stored minus one, so 1 becomes 0 and 0 becomes 15.
  image[58] = U8(((c.CO - 1) & 15) | (s.direction & 3) << 4 | (s.symmetry ? 1 : 0) << 6 | (c.CP & 1) << 7);
  for (int slot = 10; slot <= 12; ++slot) image[49 + slot] = KeyByte(s, 0, slot);
  const Nibbles& six = s.ledColours[6].colour;
  image[62] = U8((six.r & 15) << 4 | (six.g & 15));
  image[63] = U8((six.b & 15) | (s.ledBrightnessCode & 7) << 4 | (c.CQ & 1) << 7);
  Zero(image, 64, 67);
  for (int slot = 1; slot <= 12; ++slot) {
    image[67 + slot] = KeyByte(s, 1, slot);
    image[79 + slot] = KeyByte(s, 2, slot);
    image[95 + slot] = KeyByte(s, 3, slot);
  }
  Zero(image, 92, 95);
  Zero(image, 108, 109);
  // 110-117 belong to the macro region and are filled with it.
  image[118] = U8(1 | 1 << 4 | (s.ledForCfg ? 1 : 0) << 7);
  Zero(image, 119, 122);
  image[127] = 2;
  image[152] = 0x40;
  Zero(image, 153, 157);
}

ImageBuild BuildConfigImage(const ApplyState& state) {
  ImageBuild build;
  ConfigImage image;
  PutSettingsBytes(state, image);
  if (!PutKeyTableAndMacros(state, image, build)) return build;
  // This second check catches LED blocks that push the end past the limit after the macros fit.
  if (build.nextFree >= kImageLimit) {
    build.status = ImageStatus::TooLarge;
    build.error = "the configuration needs memory up to address " + std::to_string(build.nextFree - 1) +
                  "; the mouse holds up to " + std::to_string(kImageLimit - 1);
    return build;
  }
  // Counted before the stamp and strings are added.
  build.dataBytes = static_cast<int>(image.size());
  // Written at kStampAddress, the address ReadStamp reads.
  Put16(image, kStampAddress, state.randomNum);
  if (state.devStringEnabled) PutPaddedString(image, kDevStringAddress, kDevStringSize, state.devString);
  if (state.manuStringEnabled) PutPaddedString(image, kManuStringAddress, kManuStringSize, state.manuString);
  build.image = std::move(image);
  return build;
}

std::vector<Block> SplitBlocks(const ConfigImage& image) {
  std::vector<Block> blocks;
  int expected = -1;  // address that would continue the current block
  for (const auto& [address, byte] : image) {
    // A block ends at a gap in addresses, at a multiple of 32 or at 32 bytes, so each block passes
    // BlockWrite's check. For example, addresses 30-33 and 40 give blocks at 30 (2 bytes), 32 (2
    // bytes) and 40 (1 byte). This relies on the pairs coming in rising address order.
    bool extend = !blocks.empty() && address == expected && address % kMaxBlockLength != 0 &&
                  static_cast<int>(blocks.back().data.size()) < kMaxBlockLength;
    if (!extend) blocks.push_back(Block{address, {}});
    blocks.back().data.push_back(byte);
    expected = address + 1;
  }
  return blocks;
}

}  // namespace pelmora::device
