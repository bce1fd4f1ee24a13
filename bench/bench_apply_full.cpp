// Applies a full profile set (four profiles, macros on six buttons of each)
// to an emulated mouse through the apply thread, and prints the time taken
// against the protocol's mandatory waits for the blocks sent (4 ms + 12 ms
// per block, 5 ms in the finish, 20 ms before the apply thread ends).
// Bound: 1.05, quiet and with one CPU-bound process per core at normal
// priority (the apply thread asks for real-time scheduling).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "apply_profile.h"
#include "cpu_load.h"
#include "device/apply_thread.h"
#include "device/commands.h"
#include "platform/realtime.h"
#include "sim/config_decode.h"
#include "sim/sim_bus.h"

namespace {

using namespace pelmora;
using Clock = std::chrono::steady_clock;

constexpr double kBound = 1.05;
constexpr int kRounds = 3;
constexpr double kEndWaitMs = 20;

struct Round {
  double measuredMs = 0;
  double mandatoryMs = 0;
  int blocks = 0;
  bool ok = false;
};

Round ApplyOnce(sim::SimBus& bus) {
  Round r;
  auto mouse = bus.Plug("gm1");
  hid::HandlePtr handle;
  for (const auto& c : bus.Enumerate())
    if (c.path == bus.PathOf(mouse) && c.usagePage == hid::kUsagePageConfig)
      handle = bus.Open(c, hid::Access::Write).handle;
  if (!handle) return r;

  device::ApplyJob job;
  job.family = 4;
  job.handle = handle;
  job.currentHandle = handle;
  job.apply.SetState(bench::FullProfile());
  job.apply.SetRandomNum(0x5151);
  bench::QuietObserver observer;

  const auto start = Clock::now();
  device::ApplyThd thread(std::move(job), observer);
  thread.Wait();
  const auto end = Clock::now();
  const device::ApplyOutcome& outcome = thread.outcome();

  r.blocks = outcome.blocksSent;
  r.measuredMs = std::chrono::duration<double, std::milli>(end - start).count();
  const auto perBlock = device::kProgramWait + device::kEndWait;
  r.mandatoryMs =
      std::chrono::duration<double, std::milli>(perBlock * r.blocks + device::kSaveWait).count() + kEndWaitMs;
  auto memory = mouse->Memory();
  auto decoded = sim::DecodeConfiguration(memory);
  r.ok = outcome.ok() && mouse->violations().Total() == 0 && decoded["stamp"] == 0x5151 &&
         decoded["profiles"][3]["perKey"].size() == 7;
  bus.Unplug(mouse);
  return r;
}

bool Rounds(sim::SimBus& bus, const char* load) {
  std::vector<double> ratios;
  for (int i = 0; i < kRounds; ++i) {
    const Round r = ApplyOnce(bus);
    if (!r.ok) {
      std::fprintf(
          stderr,
          "apply_full: round %d: the mouse does not hold the profile set or the protocol was breached\n",
          i + 1);
      return false;
    }
    const double ratio = r.measuredMs / r.mandatoryMs;
    ratios.push_back(ratio);
    std::printf("%s round %d: %d blocks, %.1f ms measured, %.1f ms mandatory waits, ratio %.3f\n", load, i + 1,
                r.blocks, r.measuredMs, r.mandatoryMs, ratio);
  }
  std::sort(ratios.begin(), ratios.end());
  const double median = ratios[ratios.size() / 2];
  std::printf(
      "apply_full %s (4 profiles, macros on 6 buttons): median ratio %.3f to the mandatory waits, "
      "%.3f of the bound %.2f %s\n",
      load, median, median / kBound, kBound, median <= kBound ? "ok" : "OVER");
  return median <= kBound;
}

}  // namespace

int main() {
  sim::SimBus bus;
  const bool quiet = Rounds(bus, "quiet ");
  bool loaded = false;
  {
    bench::CpuLoad load;
    std::printf("loaded: %u CPU-bound processes\n", load.processes());
    loaded = Rounds(bus, "loaded");
  }
  std::printf("apply thread scheduling: %s\n", platform::RealtimeObtained().how.c_str());
  return quiet && loaded ? 0 : 1;
}
