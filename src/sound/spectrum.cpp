/*
 * Turns the level history into the spectrum view's values with FFTW: the levels are windowed,
 * transformed real-to-complex, the lowest kInverseBins bins are transformed back at
 * kSpectrumLength points, and the result is smoothed by a five-point moving average. Plans and
 * buffers are made once per instance; creating and destroying them takes a process-wide lock
 * because FFTW's planner is not thread-safe. Compute reuses the instance's buffers, so one
 * instance must not run Compute on two threads at once.
 */
#include "sound/spectrum.h"

#include <fftw3.h>

#include <cmath>
#include <mutex>
#include <numbers>

namespace pelmora::sound {

namespace {

constexpr int kBins = kHistoryLength / 2 + 1;          // 54 complex bins out of the first transform
constexpr int kInverseBins = kSpectrumLength / 2 + 1;  // 28 of them feed the second

std::mutex& PlannerLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

struct Spectrum::Plans {
  float* samples = nullptr;        // 106 windowed levels
  fftwf_complex* bins = nullptr;   // 54
  fftwf_complex* inverse = nullptr;  // 28; the complex-to-real transform overwrites its input
  float* reals = nullptr;          // 54
  fftwf_plan forward = nullptr;
  fftwf_plan backward = nullptr;
  std::array<float, kHistoryLength> window{};
};

Spectrum::Spectrum() : plans_(new Plans) {
  // Hamming window: 0.08 at both ends and close to 1 in the middle, which damps the jump between
  // the oldest and newest levels.
  for (int i = 0; i < kHistoryLength; ++i)
    plans_->window[i] = static_cast<float>(
        0.54 - 0.46 * std::cos(2.0 * std::numbers::pi * i / (kHistoryLength - 1)));
  std::lock_guard<std::mutex> lock(PlannerLock());
  plans_->samples = fftwf_alloc_real(kHistoryLength);
  plans_->bins = fftwf_alloc_complex(kBins);
  plans_->inverse = fftwf_alloc_complex(kInverseBins);
  plans_->reals = fftwf_alloc_real(kSpectrumLength);
  plans_->forward = fftwf_plan_dft_r2c_1d(kHistoryLength, plans_->samples, plans_->bins, FFTW_ESTIMATE);
  plans_->backward = fftwf_plan_dft_c2r_1d(kSpectrumLength, plans_->inverse, plans_->reals, FFTW_ESTIMATE);
}

Spectrum::~Spectrum() {
  std::lock_guard<std::mutex> lock(PlannerLock());
  fftwf_destroy_plan(plans_->forward);
  fftwf_destroy_plan(plans_->backward);
  fftwf_free(plans_->samples);
  fftwf_free(plans_->bins);
  fftwf_free(plans_->inverse);
  fftwf_free(plans_->reals);
  delete plans_;
}

SpectrumValues Spectrum::Compute(const History& history) {
  Plans& p = *plans_;
  // A plan always reads the arrays it was made with, so the input has to be written into
  // p.samples.
  for (int i = 0; i < kHistoryLength; ++i) p.samples[i] = static_cast<float>(history[i]) * p.window[i];
  fftwf_execute(p.forward);
  // Only the lowest bins are copied into the smaller inverse input; the complex-to-real transform
  // then overwrites that copy.
  for (int i = 0; i < kInverseBins; ++i) {
    p.inverse[i][0] = p.bins[i][0];
    p.inverse[i][1] = p.bins[i][1];
  }
  fftwf_execute(p.backward);

  SpectrumValues out{};
  // Moving average over up to five neighbours; at the edges fewer terms count, e.g. index 0
  // averages j = 0 to 2 and index 1 averages j = 0 to 3. FFTW's transforms are unnormalised, and
  // nothing here divides by the transform lengths.
  for (int i = 0; i < kSpectrumLength; ++i) {
    float sum = 0.0f;
    int terms = 0;
    for (int j = i - 2; j <= i + 2; ++j) {
      if (j < 0 || j >= kSpectrumLength) continue;
      sum += p.reals[j];
      ++terms;
    }
    out[i] = sum / static_cast<float>(terms);
  }
  return out;
}

}  // namespace pelmora::sound
