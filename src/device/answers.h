#pragma once
// What the device's answers to the commands mean, apart from asking: the
// configuration stamp (two memory-read steps), the information word and the
// identity answer read when a device is found, and the profile a status
// answer names. An answer is the bytes GetFeature filled in and the count it
// returned; only bytes the device returned count.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace pelmora::device {

inline constexpr size_t kAnswerLength = 8;
inline constexpr size_t kInfoAnswerLength = 16;
inline constexpr size_t kIdentityAnswerLength = 32;

// The answer to one memory-read step of the stamp.
struct StampAnswer {
  int count = -1;  // GetFeature's result
  std::array<uint8_t, kAnswerLength> bytes{};
};

// The stamp from the answers to its two read steps: the low byte, then the
// high byte, each in byte 1. Nullopt unless both answers are complete.
std::optional<uint16_t> DecodeStamp(const StampAnswer& low, const StampAnswer& high);

// The information word (bytes 14 and 15); nullopt for a short answer.
std::optional<uint16_t> DecodeInfoWord(std::span<const uint8_t, kInfoAnswerLength> answer, int count);

struct Identity {
  bool confirmed = false;
  // Only for a device of store kind 4: whether it can link to a phone.
  std::optional<int> phoneLinkCapable;
};
// Whether the identity answer confirms a device of store kind `isStore`
// (the family decides; see protocol_family.h).
Identity DecodeIdentity(int isStore, std::span<const uint8_t, kIdentityAnswerLength> answer, int count);

// The active profile (0-3) a status answer names.
int DecodeProfile(std::span<const uint8_t, kAnswerLength> answer);

}  // namespace pelmora::device
