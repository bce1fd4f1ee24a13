/*
 * Turns colours into the picker's field texts and field texts back into colours, keeping no state
 * of its own.
 */
#include "profile/color_fields.h"

#include <cstdio>

namespace pelmora::profile {

std::string HexText(uint32_t colour) {
  char buf[16];
  // Alpha is masked off, so 0xFF0C00FF shows as "0C00FF".
  std::snprintf(buf, sizeof buf, "%06lX", static_cast<unsigned long>(colour & 0xFFFFFFu));
  return buf;
}

std::array<std::string, 3> DecimalTexts(uint32_t colour) {
  return {std::to_string((colour >> 16) & 0xFF), std::to_string((colour >> 8) & 0xFF),
          std::to_string(colour & 0xFF)};
}

HexEdit EditHexField(const std::string& text, uint32_t current) {
  auto isHex = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
  };
  bool valid = !text.empty() && text.size() <= 6;
  for (char c : text) valid = valid && isHex(c);
  if (!valid) return {HexText(current), std::nullopt};
  if (text.size() < 6) return {};
  // Six characters that all passed the hex check always parse, so "ff8400" gives 0xFFFF8400.
  return {std::nullopt, 0xFF000000u | static_cast<uint32_t>(std::stoul(text, nullptr, 16))};
}

int DecimalFieldValue(const std::string& text) {
  long v = 0;
  size_t i = 0;
  bool negative = false;
  // Only a leading sign and the digits right after it count: "12ab" gives 12 and empty text gives
  // 0.
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + (text[i] - '0');
    if (v > 255) v = 256;  // anything above clamps; keeps the loop from overflowing
  }
  // Any negative value, "-0" included, reads as 0, while "0300" reaches the cap and reads as 255.
  if (negative) return 0;
  return v > 255 ? 255 : static_cast<int>(v);
}

std::string NormaliseDecimalField(const std::string& text) { return std::to_string(DecimalFieldValue(text)); }

uint32_t ColourFromComponents(int r, int g, int b) {
  auto clamp = [](int v) { return static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
  return 0xFF000000u | clamp(r) << 16 | clamp(g) << 8 | clamp(b);
}

}  // namespace pelmora::profile
