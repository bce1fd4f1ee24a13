#include "device/answers.h"

namespace pelmora::device {

namespace {

constexpr uint8_t kConfigReportId = 7;

}  // namespace

std::optional<uint16_t> DecodeStamp(const StampAnswer& low, const StampAnswer& high) {
  constexpr int kComplete = static_cast<int>(kAnswerLength);
  if (low.count != kComplete || high.count != kComplete) return std::nullopt;
  return static_cast<uint16_t>(low.bytes[1] | (high.bytes[1] << 8));
}

std::optional<uint16_t> DecodeInfoWord(std::span<const uint8_t, kInfoAnswerLength> answer, int count) {
  if (count < static_cast<int>(kInfoAnswerLength)) return std::nullopt;
  return static_cast<uint16_t>(answer[14] + 256 * answer[15]);
}

Identity DecodeIdentity(int isStore, std::span<const uint8_t, kIdentityAnswerLength> answer, int count) {
  if (isStore != 1 && isStore != 3 && isStore != 4) return {true, std::nullopt};
  auto has = [count](size_t index) { return count > static_cast<int>(index); };
  const bool answered = has(0) && answer[0] == kConfigReportId;
  switch (isStore) {
    case 1:
      return {answered && has(16) && answer[16] == 0, std::nullopt};
    case 3:
      return {answered && has(16) && answer[16] != 0, std::nullopt};
    default: {  // 4: present whatever the answer; the answer tells about the phone link
      const uint8_t kind = answer[3] & 0x0E;
      const bool link = answered && has(18) && (kind == 8 || kind == 6) && answer[17] == 0x5A &&
                        answer[18] == 0xA5 && answer[15] == 0x10 && (answer[6] & 1) != 0;
      return {true, link ? 1 : 0};
    }
  }
}

int DecodeProfile(std::span<const uint8_t, kAnswerLength> answer) { return (answer[6] >> 2) & 3; }

}  // namespace pelmora::device
