// A levels file for `pelmoractl sound --levels` is whatever the user points
// it at. Every level read must be a peak in 0..1.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sound/band.h"
#include "sound/level_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<float> peaks;
  std::string error;
  if (!pelmora::sound::ParseLevels(std::string(reinterpret_cast<const char*>(data), size), peaks, error)) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  for (float p : peaks) {
    if (!(p >= 0.0f && p <= 1.0f)) __builtin_trap();
    const int level = pelmora::sound::LevelFromPeak(p);
    if (level < 0 || level > 100) __builtin_trap();
  }
  return 0;
}
