#pragma once
// The configuration memory image of a family-4 mouse: a sorted map from
// address to byte, built from the apply object's state alone (no device,
// no files), and its split into the blocks the memory protocol writes.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "device/apply_state.h"
#include "device/commands.h"

namespace pelmora::device {

using ConfigImage = std::map<uint16_t, uint8_t>;

inline constexpr uint16_t kImageLimit = 0x0F21;  // an image reaching this address is refused
inline constexpr uint16_t kDevStringAddress = 0x0FA0;
inline constexpr int kDevStringSize = 32;
inline constexpr uint16_t kManuStringAddress = 0x0FC0;
inline constexpr int kManuStringSize = 8;

enum class ImageStatus {
  Ok,
  TooLarge,     // the image reaches kImageLimit: nothing may be sent
  Unencodable,  // a macro cannot be stored (LED data beyond the offset range)
};

struct ImageBuild {
  ImageStatus status = ImageStatus::Ok;
  ConfigImage image;      // complete image including stamp (and strings); empty unless Ok
  int dataBytes = 0;      // bytes of the image before the stamp was added (progress base)
  int nextFree = 0;       // address after the last byte of the image proper
  uint16_t macroEnd = 0;  // end of the macro region
  std::string error;
};

// Device key codes, per-key table, macro region and every fixed byte.
ImageBuild BuildConfigImage(const ApplyState& state);

// The settings bytes 0-127 of the image (no key table, no macros).
void PutSettingsBytes(const ApplyState& state, ConfigImage& image);

// Key byte of a profile's slot 1-12.
uint8_t KeyByte(const ApplyState& state, int profile, int slot);

struct Block {
  uint16_t address = 0;
  std::vector<uint8_t> data;
};

// Runs of present addresses, at most `length` bytes, never across a
// multiple of it.
std::vector<Block> SplitBlocks(const ConfigImage& image, int length = kMaxBlockLength);

}  // namespace pelmora::device
