#pragma once
// "Test play" of a macro: the record is played once by the software macro
// player into a sink that only notes when each event arrives (nothing reaches
// the desktop or a mouse), and the measured gaps between events are compared
// with the stored delays. Random delays are left out, so every gap has one
// expected length.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "macro/macro_record.h"

namespace pelmora::macro {

struct TimingReport {
  enum class Status { kDone, kNothingToMeasure, kCancelled, kTimedOut };
  Status status = Status::kNothingToMeasure;
  int gaps = 0;           // gaps compared (events - 1)
  double maxErrorMs = 0;  // largest |measured - stored|
  double p99ErrorMs = 0;  // 99th percentile (nearest rank) of the same
  int worstGap = -1;      // index of the event the worst gap follows
};

// Errors of measured gaps against stored delays: max, p99 (nearest rank).
// gaps[i] is the time from event i to event i + 1; delays[i] is event i's.
TimingReport CompareGaps(const std::vector<double>& gapsMs, const std::vector<uint16_t>& delaysMs);

// Plays `record` once (whatever its cycle mode) and measures it. Blocks
// until the pass ends, `cancel` is set (checked every 50 ms) or the
// pass takes 5 s longer than its delays add up to.
TimingReport MeasureTiming(const MacroRecord& record, const std::atomic<bool>& cancel);

}  // namespace pelmora::macro
