#pragma once
// What the apply object holds for a family-4 mouse once the mouse page has
// handed it a profile: per profile and device key slot the assignment and
// its device encoding, the DPI levels and lighting of the current profile,
// the configuration stamp, and the model's constant image values.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "macro/macro_record.h"

namespace pelmora::device {

inline constexpr int kApplyProfiles = 4;
inline constexpr int kDeviceSlots = 14;   // device key slots 1-14 per profile
inline constexpr int kKeyByteSlots = 12;  // slots that have a key byte in the image
inline constexpr int kApplyDpiLevels = 6;
inline constexpr int kApplyLedColours = 7;
inline constexpr int kApplyLedBlocks = 5;  // four configuration blocks, then the start-up block
inline constexpr int kLedDataBytes = 68;

// A colour as the mouse stores it: each component inverted and cut to 4 bits.
struct Nibbles {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Nibbles&) const = default;
};
// Colour word 0x..RRGGBB; component c becomes (255 - c) / 16.
Nibbles ColourNibbles(uint32_t colour);

struct SlotState {
  int keyValue = 0;
  uint8_t deviceCode = 0;
  uint32_t keyExtra = 0;  // consumer-control usage of a media key
  int leftValEn = 0;
  int macCorIndex = 0;
  std::string grpGuid;
  std::string macGuid;
  // What the key plays; null when it has no macro.
  std::shared_ptr<const macro::MacroRecord> macro;
};

// Model constants of the image; nothing changes them after construction.
struct ImageConstants {
  int CA = 1, CB = 0, CC = 0, CD = 0, CE = 0, CF = 1, CG = 1, CH = 1, CI = 0, CJ = 0;
  int CK = 0, CL = 1, CM = 0x3FFF, CN = 0, CO = 10, CP = 0, CQ = 0;
};

struct DpiState {
  bool enabled = true;
  int gear = 5;
  Nibbles colour;
};

struct LedColourState {
  bool enabled = false;
  Nibbles colour;
};

struct ApplyState {
  int curProfile = 1;
  int curDpi = 0;
  std::array<std::array<SlotState, kDeviceSlots>, kApplyProfiles> slots;
  // Key type (2 bits) and key flag (1 bit) of slots 1-12 per profile.
  std::array<uint8_t, kApplyProfiles * kKeyByteSlots> keyType{};
  std::array<uint32_t, kApplyProfiles * kKeyByteSlots> keyFlag{};

  std::array<DpiState, kApplyDpiLevels> dpi;
  int pollingCode = 7;
  int fireValue = 0;
  int ledMode = 0;
  int ledSpeedCode = 0;
  int ledBrightnessCode = 0;
  bool symmetry = false;
  int direction = 0;
  bool ledForCfg = false;  // BLedForCfgEn
  std::array<LedColourState, kApplyLedColours> ledColours;

  uint16_t randomNum = 0;
  // Set.ini [Macro] "UseRandomDelay": the program then plays macros it would
  // otherwise leave to the mouse.
  bool useRandomDelay = false;

  ImageConstants constants;
  // LED data appended after the macros: four configuration blocks, then the
  // start-up block (from the capability file).
  std::array<std::array<uint8_t, kLedDataBytes>, kApplyLedBlocks> ledBlocks{};
  // Device strings, written only when enabled.
  bool devStringEnabled = false;
  std::string devString;  // 32 bytes at 0x0FA0
  bool manuStringEnabled = false;
  std::string manuString;  // 8 bytes at 0x0FC0

  uint8_t LedEnableMask() const;
  uint8_t DpiEnableMask() const;
};

}  // namespace pelmora::device
