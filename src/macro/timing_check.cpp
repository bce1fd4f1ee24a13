/*
 * Measures how closely the software macro player keeps a record's stored delays. MeasureTiming
 * copies the record as a single cycle-times pass. It drives a private PlaybackState and a player
 * whose only output is TimestampOutput, and waits for the run to end, be cancelled or overrun. It
 * then turns the arrival times into gaps for CompareGaps, which reports the largest error and the
 * nearest-rank 99th percentile.
 */
#include "macro/timing_check.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "macro/play_flags.h"
#include "macro/playback_output.h"
#include "macro/software_macro_player.h"

namespace pelmora::macro {
namespace {

using Clock = std::chrono::steady_clock;

// Notes the arrival time of every event; sends nothing.
class TimestampOutput : public PlaybackOutput {
 public:
  void Play(const MacroEvent&, int) override {
    auto now = Clock::now();
    // Play runs on the player thread while times() may be called from another thread, so both take
    // the mutex.
    std::lock_guard lock(mutex_);
    times_.push_back(now);
  }
  void ReleaseAll() override {}
  std::vector<Clock::time_point> times() const {
    std::lock_guard lock(mutex_);
    return times_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Clock::time_point> times_;
};

}  // namespace

TimingReport CompareGaps(const std::vector<double>& gapsMs, const std::vector<uint16_t>& delaysMs) {
  TimingReport report;
  const size_t n = std::min(gapsMs.size(), delaysMs.size());
  if (n == 0) return report;
  std::vector<double> errors(n);
  for (size_t i = 0; i < n; ++i) {
    errors[i] = std::fabs(gapsMs[i] - delaysMs[i]);
    // The worstGap < 0 test makes the first gap the starting worst even when its error is zero.
    // Ties keep the earliest index.
    if (report.worstGap < 0 || errors[i] > report.maxErrorMs) {
      report.maxErrorMs = errors[i];
      report.worstGap = static_cast<int>(i);
    }
  }
  std::sort(errors.begin(), errors.end());
  // Nearest rank: for n = 150, ceil(148.5) = 149, so errors[148] is used. The clamp keeps the
  // index within 0..n-1 whatever the rounding.
  const size_t rank = static_cast<size_t>(std::ceil(0.99 * static_cast<double>(n)));
  report.p99ErrorMs = errors[std::clamp<size_t>(rank, 1, n) - 1];
  report.gaps = static_cast<int>(n);
  report.status = TimingReport::Status::kDone;
  return report;
}

TimingReport MeasureTiming(const MacroRecord& record, const std::atomic<bool>& cancel) {
  const int num = std::min<int>(record.num, kMaxEvents);
  // Fewer than two events give no gap, so the default kNothingToMeasure report is returned.
  if (num < 2) return {};
  MacroRecord once = record;
  once.rptType = kCycleTimes;
  once.macRpt = 1;
  // The stored delays exactly: a random part would hide the player's own error.
  auto noRandom = [] { return RandomDelaySettings{}; };

  TimestampOutput sink;
  PlaybackState state;
  SoftwareMacroPlayer player(state, PlaybackOutputs{&sink, nullptr, {}}, noRandom);
  player.Start();
  // The trigger press and release on the private state ask the player for the run of the copied
  // record.
  state.TriggerPressed(once);
  state.TriggerReleased();

  long long totalMs = 0;
  for (int i = 0; i < num; ++i) totalMs += once.macDly[i];
  // For example, delays adding up to 2000 ms give up 7 s from now.
  const auto deadline = Clock::now() + std::chrono::milliseconds(totalMs) + std::chrono::seconds(5);
  TimingReport::Status status = TimingReport::Status::kDone;
  // The 50 ms wait is also the polling period for cancel and the deadline.
  while (!player.WaitRuns(1, std::chrono::milliseconds(50))) {
    if (cancel.load()) {
      status = TimingReport::Status::kCancelled;
      break;
    }
    if (Clock::now() > deadline) {
      status = TimingReport::Status::kTimedOut;
      break;
    }
  }
  if (status != TimingReport::Status::kDone) {
    // Raises the stop request and wakes the player so the unfinished run ends before Stop joins
    // the thread.
    state.flags.StopRequest = 1;
    state.Notify();
  }
  player.Stop();
  if (status != TimingReport::Status::kDone) {
    TimingReport r;
    r.status = status;
    return r;
  }

  const std::vector<Clock::time_point> times = sink.times();
  std::vector<double> gaps;
  std::vector<uint16_t> delays;
  // gaps[i] pairs with the delay of event i, the wait after it. The last event's delay has no
  // following arrival and is not compared.
  for (size_t i = 0; i + 1 < times.size(); ++i) {
    gaps.push_back(std::chrono::duration<double, std::milli>(times[i + 1] - times[i]).count());
    delays.push_back(once.macDly[i]);
  }
  return CompareGaps(gaps, delays);
}

}  // namespace pelmora::macro
