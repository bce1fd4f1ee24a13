#include "sound/band.h"

#include <algorithm>
#include <cmath>

namespace pelmora::sound {

int LevelFromPeak(float peak) {
  if (!(peak > 0.0f)) return 0;  // also NaN
  if (peak > 1.0f) peak = 1.0f;
  return static_cast<int>(std::lround(peak * 100.0f));
}

void PushLevel(History& history, int level) {
  // The newest level is written first and then shifted with the rest, so it
  // ends up in both of the two newest places.
  history[0] = level;
  std::copy_backward(history.begin(), history.end() - 1, history.end());
}

namespace {

// trunc(num / den) in single precision; a spread of 0 has no position.
int ScaledPosition(int num, int den) {
  if (den == 0) return 0;
  return static_cast<int>(std::trunc(static_cast<float>(num) / static_cast<float>(den)));
}

}  // namespace

int ComputeBand(const History& history) {
  History sorted = history;
  std::sort(sorted.begin(), sorted.end());
  int sum = 0;
  for (int i = 3; i <= 102; ++i) sum += sorted[i];
  if (sum < 200) return 0;
  const int mean = sum / 100;
  const int loud = (sorted[104] + sorted[105]) / 2;
  const int quiet = (sorted[0] + sorted[1]) / 2;
  const int newest = history[0];
  const int level = (mean >= 83 && history[0] >= history[1]) ? history[1] : newest;

  int raw = 1;
  if (mean <= 10) {
    if (loud + 3 >= newest)
      raw = static_cast<int>(
          std::trunc(static_cast<float>(newest) / static_cast<float>(loud + 3) * 5.0f));
  } else if (mean <= 25) {
    const int top = loud + 5;
    if (level <= top) raw = 1 + ScaledPosition(7 * (level - quiet), top - quiet);
  } else if (mean <= 50) {
    if (level <= loud) raw = loud == quiet ? 1 : 1 + ScaledPosition(9 * (level - quiet), loud - quiet);
  } else if (mean <= 75) {
    if (level <= loud) raw = loud == quiet ? 1 : 2 + ScaledPosition(8 * (level - quiet), loud - quiet);
  } else {
    raw = loud == quiet ? 1 : 3 + ScaledPosition(7 * (level - quiet), loud - quiet);
  }
  return std::clamp(raw, 1, kMaxBand);
}

}  // namespace pelmora::sound
