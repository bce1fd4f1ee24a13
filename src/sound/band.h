#pragma once
// Loudness from the peak meter: levels in percent, a history of the last
// 106 of them (index 0 the newest) and the band 0 (quiet) or 1-11 that the
// sound modes follow.

#include <array>

namespace pelmora::sound {

inline constexpr int kHistoryLength = 106;
inline constexpr int kMaxBand = 11;
using History = std::array<int, kHistoryLength>;

// Percent of a peak in 0..1, rounded half away from zero. Peaks outside
// that range (a float stream may exceed full scale, or be NaN) are clamped.
int LevelFromPeak(float peak);

// Puts the newest level at index 0 and moves every entry one place older;
// afterwards indexes 0 and 1 both hold the new level.
void PushLevel(History& history, int level);

// The loudness band of a history: 0 when the history is near silence,
// else 1-11 by where the newest level sits between the quietest and the
// loudest of the history. Where the history has no spread to place the
// level in (a steady tone), the band is 1.
int ComputeBand(const History& history);

}  // namespace pelmora::sound
