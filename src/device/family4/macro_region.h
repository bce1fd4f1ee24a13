#pragma once
// How a macro is stored in the mouse so that the mouse plays it itself: the
// byte encoding of one macro (repeat header, events opened by a delay byte,
// continuation pairs for long delays, LED data copies after the events) and
// the 10-byte per-key table entry that points at it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "macro/macro_record.h"

namespace pelmora::device {

inline constexpr uint16_t kMacroRegionStart = 0x0400;
inline constexpr uint16_t kPerKeyTableStart = 160;
inline constexpr int kPerKeyEntrySize = 10;
inline constexpr int kMacroAlignment = 8;
// Delays longer than this are shortened to it.
inline constexpr int kMaxEncodedDelay = 10000;
// LED data offsets are stored in 14 bits.
inline constexpr int kMaxLedOffset = 0x3FFF;

// Device key codes whose keys get a per-key entry and a macro.
bool TakesPartInMacroTable(uint8_t deviceCode);

// The delay byte D and the continuation pairs of a delay in milliseconds.
struct EncodedDelay {
  uint8_t first = 1;
  std::vector<uint8_t> pairs;  // (127, 0) and (0, 0) pairs, flattened
};
EncodedDelay EncodeDelay(uint16_t delayMs);

// Copy form of a 68-byte LED block: n - 1 (n = the block's first byte),
// then bytes 1 .. 4n + 3 of the block. n is capped at 16, the most a block
// can hold.
std::vector<uint8_t> LedBlockCopy(const std::array<uint8_t, macro::kBlockBytes>& block);

struct EncodedMacro {
  std::vector<uint8_t> bytes;  // header, events, LED copies (not padded)
  int eventCount = 0;          // events actually encoded
  int droppedEvents = 0;       // events whose state has no encoding
};

// Encodes a macro record. Empty result with `error` set when the record
// cannot be stored (an LED copy beyond the 14-bit offset range).
std::optional<EncodedMacro> EncodeMacro(const macro::MacroRecord& record, std::string& error);

// The 10-byte per-key entry of a key that takes part.
std::array<uint8_t, kPerKeyEntrySize> PerKeyEntry(uint32_t keyExtra, uint16_t startAddress, int eventCount);

inline uint16_t PerKeyEntryAddress(int profile, int slotIndex) {
  return static_cast<uint16_t>(kPerKeyTableStart + (profile * 14 + slotIndex) * kPerKeyEntrySize);
}

inline int RoundUpToMacroAlignment(int size) {
  return (size + kMacroAlignment - 1) / kMacroAlignment * kMacroAlignment;
}

}  // namespace pelmora::device
