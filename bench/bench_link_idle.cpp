// Idle cost of the service link: process CPU time over 10 s while the link
// is connected to the test gateway (node + ws) and nothing is said but the
// heartbeat. Bound: below 0.1 % of one core, as for the device threads.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "link_rig.h"

using Json = nlohmann::json;
using namespace std::chrono_literals;

namespace {

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main() {
  constexpr double kBoundPercent = 0.1;
  constexpr auto kSpan = 10s;
  pelmora::bench::LinkRig rig;
  if (!rig.ok()) return 1;
  auto& service = rig.service();
  std::this_thread::sleep_for(500ms);  // let the registration's answer settle

  const double before = CpuSeconds();
  std::this_thread::sleep_for(kSpan);
  const double used = CpuSeconds() - before;
  const bool connected = service.server().connected();
  service.Stop();
  if (!connected) {
    std::fprintf(stderr, "the link dropped while idle\n");
    return 1;
  }
  const double seconds = std::chrono::duration<double>(kSpan).count();
  const double percent = used / seconds * 100;
  std::printf(
      "link idle and connected: %.3f ms CPU in %.0f s = %.4f %% of a core (bound %.1f %%, ratio %.3f)\n",
      used * 1000, seconds, percent, kBoundPercent, percent / kBoundPercent);
  return percent <= kBoundPercent ? 0 : 1;
}
