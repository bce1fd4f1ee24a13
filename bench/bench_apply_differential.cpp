// What writing only the changed bytes and reading back the written ones
// cost, on an emulated mouse through the apply thread:
// - one changed DPI level after a full write, against the full write
//   (bound 0.10);
// - a verified full write, the read-back as a ratio to the write itself
//   (bound 4.0: the read path waits 2 ms per byte, writing 16 ms per
//   block of up to 32);
// - the full write against the protocol's mandatory waits (bound 1.10).

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "apply_profile.h"
#include "device/commands.h"
#include "log/log.h"
#include "platform/realtime.h"
#include "sim/sim_bus.h"
#include "stats.h"

namespace {

using namespace pelmora;
using Clock = std::chrono::steady_clock;

constexpr double kChangeBound = 0.10;
constexpr double kVerifyBound = 4.0;
constexpr double kFullBound = 1.10;
constexpr double kEndWaitMs = 20;
constexpr int kRounds = 3;

struct Timed {
  double ms = 0;
  device::ApplyOutcome outcome;
};

Timed Apply(const hid::HandlePtr& handle, const device::ApplyState& s, uint16_t stamp, bool verify) {
  device::ApplyJob job;
  job.family = 4;
  job.handle = job.currentHandle = handle;
  job.apply.SetState(s);
  job.apply.SetRandomNum(stamp);
  job.imageCacheKey = "BenchMouse";
  job.verify = verify;
  bench::QuietObserver observer;
  const auto start = Clock::now();
  device::ApplyThd thread(std::move(job), observer);
  thread.Wait();
  return {std::chrono::duration<double, std::milli>(Clock::now() - start).count(), thread.outcome()};
}

using pelmora::bench::Median;

}  // namespace

int main() {
  // The image cache goes to the data root: a scratch folder here.
  std::string scratch = (std::filesystem::temp_directory_path() / "pelmora-bench-XXXXXX").string();
  if (!mkdtemp(scratch.data()) || chdir(scratch.c_str()) != 0) return 2;

  log::Log::Instance().SetConsoleCopy(false);
  sim::SimBus bus;
  std::vector<double> change, verify, full;
  bool ok = true;
  for (int round = 0; round < kRounds && ok; ++round) {
    auto mouse = bus.Plug("gm1");
    hid::HandlePtr handle;
    for (const auto& c : bus.Enumerate())
      if (c.path == bus.PathOf(mouse) && c.usagePage == hid::kUsagePageConfig)
        handle = bus.Open(c, hid::Access::Write).handle;
    device::ApplyState s = bench::FullProfile();
    std::filesystem::remove("apply/BenchMouse.json");  // a new mouse: written whole
    const Timed whole = Apply(handle, s, 0x1001, false);
    s.dpi[2].gear = 11;
    const Timed one = Apply(handle, s, 0x1002, false);
    s.dpi[2].gear = 12;
    std::filesystem::remove("apply/BenchMouse.json");  // whole again, now read back
    const Timed checked = Apply(handle, s, 0x1003, true);
    ok = whole.outcome.ok() && one.outcome.ok() && one.outcome.differential && checked.outcome.ok() &&
         !checked.outcome.differential && mouse->violations().Total() == 0;
    if (!ok) {
      std::fprintf(stderr, "apply_differential: round %d: an apply failed or breached the protocol\n",
                   round + 1);
      break;
    }
    const double mandatory =
        std::chrono::duration<double, std::milli>(
            (device::kProgramWait + device::kEndWait) * whole.outcome.blocksSent + device::kSaveWait)
            .count() +
        kEndWaitMs;
    change.push_back(one.ms / whole.ms);
    verify.push_back((checked.ms - whole.ms) / whole.ms);
    full.push_back(whole.ms / mandatory);
    std::printf(
        "round %d: full %d blocks %.1f ms (mandatory %.1f ms); one DPI level %d blocks %.1f ms; "
        "verified full %.1f ms\n",
        round + 1, whole.outcome.blocksSent, whole.ms, mandatory, one.outcome.blocksSent, one.ms, checked.ms);
    bus.Unplug(mouse);
  }
  std::filesystem::remove_all(scratch);
  if (!ok) return 1;
  const double c = Median(change), v = Median(verify), f = Median(full);
  std::printf("apply_differential one DPI level / full apply: ratio %.3f, %.3f of the bound %.2f %s\n", c,
              c / kChangeBound, kChangeBound, c <= kChangeBound ? "ok" : "OVER");
  std::printf("apply_verify read-back / write: ratio %.3f, %.3f of the bound %.2f %s\n", v, v / kVerifyBound,
              kVerifyBound, v <= kVerifyBound ? "ok" : "OVER");
  std::printf("apply_full / mandatory waits: ratio %.3f, %.3f of the bound %.2f %s\n", f, f / kFullBound,
              kFullBound, f <= kFullBound ? "ok" : "OVER");
  std::printf("apply thread scheduling: %s\n", platform::RealtimeObtained().how.c_str());
  return c <= kChangeBound && v <= kVerifyBound && f <= kFullBound ? 0 : 1;
}
