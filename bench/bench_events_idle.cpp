// Idle cost: process CPU time over 10 s with a mouse selected and the whole
// event path running (listener, MacroSendThd, player, emulated bus), against
// the same 10 s with three 2 ms polling loops in their place. Bound: idle
// CPU below 0.1 % of one core.

#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "events_rig.h"

namespace {

using namespace pelmora;

constexpr auto kIdle = std::chrono::seconds(10);
constexpr double kBoundShare = 0.001;

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double EventDrivenIdle() {
  macro::MacroRecord r;
  r.num = 1;
  bench::EventsRig rig("gm1", r);
  rig.Start();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // let start-up settle
  const double before = CpuSeconds();
  std::this_thread::sleep_for(kIdle);
  return CpuSeconds() - before;
}

double PollingIdle() {
  std::atomic<bool> stop{false};
  std::atomic<int> flag{0};
  std::vector<std::thread> loops;
  for (int i = 0; i < 3; ++i) {
    loops.emplace_back([&] {
      while (!stop) {
        if (flag.load() != 0) flag = 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  }
  const double before = CpuSeconds();
  std::this_thread::sleep_for(kIdle);
  const double used = CpuSeconds() - before;
  stop = true;
  for (auto& t : loops) t.join();
  return used;
}

}  // namespace

int main() {
  const double idle = EventDrivenIdle();
  const double polling = PollingIdle();
  const double seconds = std::chrono::duration<double>(kIdle).count();
  const double share = idle / seconds;
  std::printf(
      "idle with a mouse selected: %.3f ms CPU in %.0f s = %.4f %% of a core (bound %.1f %%, ratio %.3f) "
      "%s\n",
      idle * 1000, seconds, share * 100, kBoundShare * 100, share / kBoundShare,
      share < kBoundShare ? "ok" : "OVER");
  std::printf("three 2 ms polling loops:   %.3f ms CPU in %.0f s = %.4f %% of a core\n", polling * 1000,
              seconds, polling / seconds * 100);
  std::printf("event-driven / polling CPU ratio: %.4f\n", polling > 0 ? idle / polling : 0.0);
  return share < kBoundShare ? 0 : 1;
}
