// Timing of a 200-event macro with 5 ms delays played by the software
// player: per-event error |actual - scheduled| (p99, bound 1 ms) and total
// drift of the last event against 199 x 5 ms (bound 2 ms). For comparison,
// the same run timed with relative sleeps (sleep after each event), and the
// machine's own floor: a bare sleep_until loop on absolute deadlines, which
// shows what the scheduler allows here (a loaded or shared machine stalls
// threads for tens of milliseconds, and no player can do better than that).
// Run quiet, then with one CPU-bound process per core at normal priority:
// the player asks for real-time scheduling, so the bounds hold under load.

#include <cmath>
#include <cstdio>
#include <thread>

#include "cpu_load.h"
#include "events_rig.h"
#include "platform/realtime.h"

namespace {

using namespace pelmora;
using bench::Clock;

constexpr int kEvents = 200;
constexpr int kDelayMs = 5;
constexpr int kRounds = 3;
constexpr double kP99BoundMs = 1.0, kDriftBoundMs = 2.0;

struct Result {
  double median = 0, p99 = 0, drift = 0;
};

Result Analyse(const std::vector<Clock::time_point>& actual) {
  std::vector<double> errors;
  for (size_t i = 0; i < actual.size(); ++i) {
    const auto scheduled = actual[0] + std::chrono::milliseconds(kDelayMs * static_cast<int>(i));
    errors.push_back(std::fabs(std::chrono::duration<double, std::milli>(actual[i] - scheduled).count()));
  }
  Result r;
  r.median = bench::Percentile(errors, 50);
  r.p99 = bench::Percentile(errors, 99);
  r.drift = std::chrono::duration<double, std::milli>(actual.back() - actual.front()).count() -
            kDelayMs * (kEvents - 1);
  return r;
}

Result PlayerRound() {
  macro::MacroRecord r;
  r.rptType = macro::kCycleTimes;
  r.macRpt = 1;
  for (int i = 0; i < kEvents; ++i) r.SetEvent(i, {static_cast<uint8_t>(i % 2 ? 2 : 1), 4, 0, 0, kDelayMs});
  r.num = kEvents;
  log::Log::Instance().SetConsoleCopy(false);
  macro::PlaybackState state;
  bench::TimestampSink sink;
  macro::LocalPlaybackOutput local(&sink);
  macro::SoftwareMacroPlayer player(state, macro::PlaybackOutputs{&local, nullptr, [] { return false; }},
                                    [] { return macro::RandomDelaySettings{}; });
  player.Start();
  state.TriggerPressed(r);
  player.WaitRuns(1, std::chrono::seconds(30));
  player.Stop();
  auto times = sink.Times();
  times.resize(kEvents);
  return Analyse(times);
}

Result RelativeSleepRound() {
  std::vector<Clock::time_point> times;
  for (int i = 0; i < kEvents; ++i) {
    times.push_back(Clock::now());
    std::this_thread::sleep_for(std::chrono::milliseconds(kDelayMs));
  }
  return Analyse(times);
}

Result AbsoluteSleepRound() {
  std::vector<Clock::time_point> times;
  auto deadline = Clock::now();
  for (int i = 0; i < kEvents; ++i) {
    std::this_thread::sleep_until(deadline);
    times.push_back(Clock::now());
    deadline += std::chrono::milliseconds(kDelayMs);
  }
  return Analyse(times);
}

}  // namespace

bool Rounds(const char* load) {
  bool ok = true;
  for (int round = 1; round <= kRounds; ++round) {
    const Result p = PlayerRound();
    const Result s = RelativeSleepRound();
    const Result f = AbsoluteSleepRound();
    const bool pass = p.p99 < kP99BoundMs && std::fabs(p.drift) < kDriftBoundMs;
    ok = ok && pass;
    std::printf(
        "%s round %d: player  median %.3f p99 %.3f ms (ratio %.3f) drift %+.3f ms (ratio %.3f) %s\n",
        load, round, p.median, p.p99, p.p99 / kP99BoundMs, p.drift, std::fabs(p.drift) / kDriftBoundMs,
        pass ? "ok" : "OVER");
    std::printf("         machine floor   median %.3f p99 %.3f ms drift %+.3f ms (bare sleep_until)\n",
                f.median, f.p99, f.drift);
    std::printf("         relative sleep  median %.3f p99 %.3f ms drift %+.3f ms\n", s.median, s.p99, s.drift);
  }
  return ok;
}

int main() {
  std::printf("%d events, %d ms apart; bounds p99 %.1f ms, drift %.1f ms\n", kEvents, kDelayMs, kP99BoundMs,
              kDriftBoundMs);
  const bool quiet = Rounds("quiet ");
  bool loaded = false;
  {
    bench::CpuLoad load;
    std::printf("loaded: %u CPU-bound processes\n", load.processes());
    loaded = Rounds("loaded");
  }
  std::printf("player scheduling: %s\n", platform::RealtimeObtained().how.c_str());
  return quiet && loaded ? 0 : 1;
}
