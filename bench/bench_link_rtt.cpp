// Round-trip time of a request through the test gateway (node + ws): the
// request is queued from another thread, as the UI would, and timed until
// its response handler runs on the link thread. Prints median and 99th
// percentile over 1000 requests and their ratios to the bound.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <vector>

#include "link_rig.h"

using Json = nlohmann::json;
using namespace std::chrono_literals;

int main() {
  constexpr int kRequests = 1000;
  constexpr double kBoundMs = 5.0;  // a phone must see its answer well within a frame of UI
  pelmora::bench::LinkRig rig;
  if (!rig.ok()) return 1;
  auto& gateway = rig.gateway();
  auto& service = rig.service();
  gateway.Command({{"op", "autoreply"}, {"cmd", "bench_echo"}, {"data", {{"ok", true}}}});
  gateway.Sync();

  std::vector<double> ms;
  ms.reserve(kRequests);
  for (int i = 0; i < kRequests; ++i) {
    std::promise<int> done;
    auto answered = done.get_future();
    const auto t0 = std::chrono::steady_clock::now();
    service.server().request(
        "bench_echo", i, [&](io::src::INetClient&, const Json& m) { done.set_value(m.value("state", 0)); });
    if (answered.wait_for(10s) != std::future_status::ready || answered.get() != 200) {
      std::fprintf(stderr, "request %d not answered\n", i);
      return 1;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  service.Stop();
  std::sort(ms.begin(), ms.end());
  const double median = ms[ms.size() / 2];
  const double p99 = ms[ms.size() * 99 / 100];
  std::printf("link round trip over %d requests: median %.3f ms, p90 %.3f ms, p99 %.3f ms, max %.3f ms\n",
              kRequests, median, ms[ms.size() * 90 / 100], p99, ms.back());
  std::printf("ratio to the %.1f ms bound: median %.2f, p99 %.2f\n", kBoundMs, median / kBoundMs,
              p99 / kBoundMs);
  return 0;
}
