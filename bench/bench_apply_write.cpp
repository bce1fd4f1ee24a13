// Writes a 720-byte configuration image into an emulated mouse through the
// emulated bus, block by block, then finishes, and prints the time taken
// against the protocol's mandatory waits (4 ms + 12 ms per block, 5 ms for
// the finish). A ratio near 1 means the waits, not our code, set the pace.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "device/commands.h"
#include "sim/sim_bus.h"

namespace {

using namespace pelmora;
using Clock = std::chrono::steady_clock;

constexpr int kImageSize = 720;
constexpr int kRounds = 3;

struct Round {
  double measuredMs = 0;
  double mandatoryMs = 0;
  int blocks = 0;
  bool ok = false;
};

Round WriteImage(sim::SimBus& bus, const std::vector<uint8_t>& image) {
  auto mouse = bus.Plug("gm1");
  hid::HandlePtr handle;
  for (const auto& c : bus.Enumerate())
    if (c.path == bus.PathOf(mouse) && c.usagePage == hid::kUsagePageConfig)
      handle = bus.Open(c, hid::Access::Write).handle;

  Round r;
  bool written = handle != nullptr;
  const auto start = Clock::now();
  for (int address = 0; written && address < kImageSize;) {
    // Blocks of at most 32 bytes that never cross a multiple of 32.
    const int length =
        std::min({device::kMaxBlockLength, kImageSize - address, device::kMaxBlockLength - address % 32});
    written = device::BlockWrite(handle, static_cast<uint16_t>(address),
                                 std::span(image.data() + address, static_cast<size_t>(length)));
    address += length;
    ++r.blocks;
  }
  device::Finish(handle);
  const auto end = Clock::now();

  r.measuredMs = std::chrono::duration<double, std::milli>(end - start).count();
  const auto perBlock = device::kProgramWait + device::kEndWait;
  r.mandatoryMs = std::chrono::duration<double, std::milli>(perBlock * r.blocks + device::kSaveWait).count();
  const auto memory = mouse->Memory();
  r.ok =
      written && std::equal(image.begin(), image.end(), memory.begin()) && mouse->violations().Total() == 0;
  bus.Unplug(mouse);
  return r;
}

}  // namespace

int main() {
  std::vector<uint8_t> image(kImageSize);
  for (int i = 0; i < kImageSize; ++i) image[i] = static_cast<uint8_t>(i * 37 + 11);

  sim::SimBus bus;
  std::vector<double> ratios;
  for (int i = 0; i < kRounds; ++i) {
    const Round r = WriteImage(bus, image);
    if (!r.ok) {
      std::fprintf(stderr, "apply_write: round %d: image not written intact or protocol breached\n", i + 1);
      return 1;
    }
    const double ratio = r.measuredMs / r.mandatoryMs;
    ratios.push_back(ratio);
    std::printf("round %d: %d blocks, %.1f ms measured, %.1f ms mandatory waits, ratio %.3f\n", i + 1,
                r.blocks, r.measuredMs, r.mandatoryMs, ratio);
  }
  std::sort(ratios.begin(), ratios.end());
  std::printf("apply_write 720 bytes: median ratio to mandatory waits %.3f (bound 1.0 = waits only)\n",
              ratios[ratios.size() / 2]);
  return 0;
}
