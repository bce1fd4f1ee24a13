/*
 * Decodes device answers into values. DecodeStamp and DecodeInfoWord check the count GetFeature
 * returned before reading any bytes. DecodeProfile reads its fixed-size span without a count.
 */
#include "device/answers.h"

#include "device/protocol_family.h"

namespace pelmora::device {

std::optional<uint16_t> DecodeStamp(const StampAnswer& low, const StampAnswer& high) {
  constexpr int kComplete = static_cast<int>(kAnswerLength);
  if (low.count != kComplete || high.count != kComplete) return std::nullopt;
  // Low byte 0x34 and high byte 0x12 give 0x1234.
  return static_cast<uint16_t>(low.bytes[1] | (high.bytes[1] << 8));
}

std::optional<uint16_t> DecodeInfoWord(std::span<const uint8_t, kInfoAnswerLength> answer, int count) {
  if (count < static_cast<int>(kInfoAnswerLength)) return std::nullopt;
  return static_cast<uint16_t>(answer[14] + 256 * answer[15]);
}

Identity DecodeIdentity(int isStore, std::span<const uint8_t, kIdentityAnswerLength> answer, int count) {
  return FamilyOf(isStore).DecodeIdentity(answer, count);
}

// Bits 2-3 of byte 6: a byte of 0x0C gives profile 3.
int DecodeProfile(std::span<const uint8_t, kAnswerLength> answer) { return (answer[6] >> 2) & 3; }

}  // namespace pelmora::device
