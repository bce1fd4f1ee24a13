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

#include "cpu_load.h"
#include "device/apply_thread.h"
#include "device/commands.h"
#include "sim/config_decode.h"
#include "platform/realtime.h"
#include "sim/sim_bus.h"

namespace {

using namespace pelmora;
using Clock = std::chrono::steady_clock;

constexpr double kBound = 1.05;
constexpr int kRounds = 3;
constexpr double kEndWaitMs = 20;

class QuietObserver : public device::ApplyObserver {
 public:
  void OnProgress(int) override {}
  void OnRefused(const device::ApplyOutcome&) override {}
  void OnFinished(const device::ApplyOutcome&) override {}
};

std::shared_ptr<macro::MacroRecord> Macro(int seed) {
  auto m = std::make_shared<macro::MacroRecord>();
  m->rptType = static_cast<uint8_t>(seed % 3);
  m->macRpt = 1;
  m->num = static_cast<uint16_t>(16 + seed % 8);
  for (int i = 0; i < m->num; ++i) {
    m->macSta[i] = static_cast<uint8_t>(i % 2 == 0 ? 1 : 2);
    m->macVal[i] = static_cast<uint8_t>(4 + (i / 2 + seed) % 26);
    m->macDly[i] = static_cast<uint16_t>(20 + (i * 53 + seed * 7) % 200);
  }
  return m;
}

device::ApplySettings FullProfile() {
  device::ApplySettings s;
  for (int j = 0; j < device::kMappedButtons; ++j) s.keyMap[j] = j + 1;
  const int macroButtons[6] = {0, 2, 3, 5, 6, 9};
  for (int p = 0; p < device::kApplyProfiles; ++p) {
    for (int j = 0; j < device::kPageButtons; ++j) s.keys[p][j].keyValue = 1 + j % 5;
    for (int k = 0; k < 6; ++k) {
      device::KeySetting& key = s.keys[p][macroButtons[k]];
      key.keyValue = k % 2 == 0 ? 50 : 100;
      key.macro = Macro(p * 6 + k);
    }
    s.keys[p][10].keyValue = 32;  // a media key as well
  }
  for (int i = 0; i < device::kApplyDpiLevels; ++i) s.dpi[i] = {1, std::to_string(3 + i), 0xFF203040u * i};
  for (int i = 0; i < device::kApplyLedColours; ++i) s.ledColours[i] = {1, 0xFF805010u + i * 0x111111u};
  s.curProfile = 1;
  s.rateUsb = 3;
  s.ledMode = 4;
  return s;
}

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
  job.apply.SetConfig(FullProfile());
  job.apply.SetRandomNum(0x5151);
  QuietObserver observer;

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
