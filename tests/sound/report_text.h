#pragma once
// Reports of the sound-reactive lighting as short readable text, so that
// expected sequences read like the rules they check.

#include <cstdio>
#include <span>
#include <string>

namespace pelmora::sound::testing {

inline std::string Describe(std::span<const uint8_t> r) {
  char text[64];
  if (r.size() < 8) return "short";
  if (r[1] == 0x13) {
    const int effect = ((r[3] >> 4) + 8) & 15;
    std::snprintf(text, sizeof text, "fx%d s%d d%d n%d b%d y%d", effect, r[3] & 7, (r[4] >> 4) & 3, r[4] & 15,
                  r[5], r[4] >> 6);
  } else if (r[1] == 0x14) {
    std::snprintf(text, sizeof text, "dpi%d %d %d %d", r[2] >> 5, r[2] & 31, r[3] >> 4, r[3] & 15);
  } else if (r[1] == 0x18 && r[2] == 0x10) {
    return "save";
  } else if (r[1] == 0x18 && r[2] == 0x00) {
    return "end";
  } else {
    std::snprintf(text, sizeof text, "cmd%02X", r[1]);
  }
  return text;
}

}  // namespace pelmora::sound::testing
