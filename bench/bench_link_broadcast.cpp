// Throughput of "light_broadcast" notifications: the main window's
// set-lighting path (host calls, JSON, masked frame) called back to back from
// one thread while the link thread sends, timed until the gateway has
// received them all. Prints notifications per second and the ratio of the
// bound to it (below 1 is within the bound).

#include <chrono>
#include <cstdio>

#include "link_rig.h"

using Json = nlohmann::json;
using namespace std::chrono_literals;

int main() {
  constexpr int kBroadcasts = 20000;
  constexpr double kBoundPerSecond = 1000.0;  // far above what a mouse's lighting write allows
  pelmora::bench::LinkRig rig;
  if (!rig.ok()) return 1;
  auto& gateway = rig.gateway();
  auto& service = rig.service();
  gateway.Command({{"op", "count"}, {"cmd", "light_broadcast"}, {"n", kBroadcasts}});
  gateway.Sync();

  const size_t from = gateway.Mark();
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kBroadcasts; ++i) service.server().SetLighting(Json());
  const auto queued = std::chrono::steady_clock::now();
  auto done = gateway.WaitFor([](const Json& e) { return e["ev"] == "count_done"; }, 120s, from);
  const auto t1 = std::chrono::steady_clock::now();
  service.Stop();
  if (!done) {
    std::fprintf(stderr, "the gateway did not receive every broadcast\n");
    return 1;
  }
  const double seconds = std::chrono::duration<double>(t1 - t0).count();
  const double perSecond = kBroadcasts / seconds;
  std::printf("light_broadcast: %d notifications in %.3f s (queued in %.3f s): %.0f per second\n",
              kBroadcasts, seconds, std::chrono::duration<double>(queued - t0).count(), perSecond);
  std::printf("ratio of the %.0f/s bound to the measured rate: %.3f\n", kBoundPerSecond,
              kBoundPerSecond / perSecond);
  return 0;
}
