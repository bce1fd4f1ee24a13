#pragma once
// The spectrum view's 54 values from the loudness history: Hamming window,
// a real-to-complex transform of length 106, a complex-to-real transform of
// length 54 over the first 28 bins (not normalised) and a 5-point moving
// mean. The FFTW plans are made once per object; FFTW's planner is not
// thread-safe, so plan creation and destruction share one process-wide lock.

#include <array>

#include "sound/band.h"

namespace pelmora::sound {

inline constexpr int kSpectrumLength = 54;
using SpectrumValues = std::array<float, kSpectrumLength>;

class Spectrum {
 public:
  Spectrum();
  ~Spectrum();
  Spectrum(const Spectrum&) = delete;
  Spectrum& operator=(const Spectrum&) = delete;

  // One object computes on one thread at a time.
  SpectrumValues Compute(const History& history);

 private:
  struct Plans;
  Plans* plans_;
};

}  // namespace pelmora::sound
