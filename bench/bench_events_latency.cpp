// Latency from the emulated mouse's input report (a press of a button bound
// to a software macro) to the first output event of the macro: through the
// device relay (family 4, first 0x15 report at the mouse) and through the
// local input sink (family 0, first key event). 1000 presses each; the
// bound is a 99th percentile below 2 ms, quiet and with one CPU-bound
// process per core at normal priority.

#include <cstdio>

#include "cpu_load.h"
#include "events_rig.h"
#include "platform/realtime.h"

namespace {

using namespace pelmora;
using bench::Clock;

constexpr int kPresses = 1000;
constexpr double kBoundMs = 2.0;

macro::MacroRecord TapA() {
  macro::MacroRecord r;
  r.rptType = macro::kCycleTimes;
  r.macRpt = 1;
  r.SetEvent(0, {1, 4, 0, 0, 0});
  r.SetEvent(1, {2, 4, 0, 0, 0});
  r.num = 2;
  return r;
}

int64_t Micros(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
}

std::vector<int64_t> PressTimes(const sim::EmulatedMouse& mouse) {
  std::vector<int64_t> out;
  for (const auto& e : mouse.Trace())
    if (e.direction == sim::TraceEntry::Direction::Input && e.bytes.size() > 2 && !(e.bytes[2] & 0x80))
      out.push_back(e.micros);
  return out;
}

bool Measure(const char* model, const char* path, bool device) {
  bench::EventsRig rig(model, TapA());
  rig.Start();
  for (int i = 1; i <= kPresses; ++i) {
    rig.mouse().Press(1);
    rig.mouse().Release(1);
    if (!rig.player().WaitRuns(static_cast<uint64_t>(i), std::chrono::seconds(10))) {
      std::printf("%s: run %d did not end\n", path, i);
      return false;
    }
  }
  const auto presses = PressTimes(rig.mouse());
  std::vector<int64_t> outputs;
  if (device) {
    for (const auto& e : rig.mouse().Trace())
      if (e.direction == sim::TraceEntry::Direction::SetFeature && e.bytes.size() > 2 && e.bytes[1] == 0x15 &&
          e.bytes[2] == 4)
        outputs.push_back(e.micros);
  } else {
    const auto times = rig.sink().Times();
    for (size_t i = 0; i < times.size(); i += 2) outputs.push_back(Micros(times[i]));
  }
  if (presses.size() != kPresses || outputs.size() != kPresses) {
    std::printf("%s: %zu presses, %zu first events\n", path, presses.size(), outputs.size());
    return false;
  }
  std::vector<double> ms;
  for (int i = 0; i < kPresses; ++i) ms.push_back(static_cast<double>(outputs[i] - presses[i]) / 1000.0);
  const double median = bench::Percentile(ms, 50), p99 = bench::Percentile(ms, 99);
  std::printf("%-36s median %.3f ms  p99 %.3f ms  max %.3f ms  p99/bound %.3f  %s\n", path, median, p99,
              *std::max_element(ms.begin(), ms.end()), p99 / kBoundMs, p99 < kBoundMs ? "ok" : "OVER");
  return p99 < kBoundMs;
}

}  // namespace

int main() {
  std::printf("input report -> first macro output, %d presses, bound p99 < %.1f ms\n", kPresses, kBoundMs);
  bool ok = Measure("gm1", "quiet  device relay (family 4)", true);
  ok = Measure("gm5", "quiet  local input sink (family 0)", false) && ok;
  {
    bench::CpuLoad load;
    std::printf("loaded: %u CPU-bound processes\n", load.processes());
    ok = Measure("gm1", "loaded device relay (family 4)", true) && ok;
    ok = Measure("gm5", "loaded local input sink (family 0)", false) && ok;
  }
  std::printf("listener and player scheduling: %s\n", platform::RealtimeObtained().how.c_str());
  return ok ? 0 : 1;
}
