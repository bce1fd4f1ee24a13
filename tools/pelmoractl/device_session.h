#pragma once
// The devices a sub-command works on: the emulated mice of --simulate on
// the emulated bus, discovered through the device table like real ones, and
// the selection of one mouse by --device N (a row of the device table; the
// first present mouse when not given).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "device/find_dev.h"
#include "sim/sim_bus.h"

namespace pelmora::ctl {

class DeviceSession {
 public:
  ~DeviceSession();

  // Plugs the emulated mice in (when simulating) and runs discovery.
  // False with the reason in `error` when no bus can be had.
  bool Open(const Context& ctx, std::string& error);

  // The present mouse of row `row` (or the first present mouse); null with
  // the reason in `error`.
  const device::DeviceEntry* SelectMouse(std::optional<int> row, std::string& error);

  // The emulated mouse behind a row, when simulating.
  std::shared_ptr<sim::EmulatedMouse> Emulated(const device::DeviceEntry& row) const;

  // Writes the emulated mice's trace to ctx.traceFile when asked for.
  void WriteTrace(const Context& ctx) const;

 private:
  std::unique_ptr<sim::SimBus> simBus_;
  std::unique_ptr<device::FindDev> finder_;
};

// Reads "--device N" at args[i] (advancing i); false with a message on a
// malformed value.
bool ParseDeviceOption(const std::vector<std::string>& args, size_t& i, std::optional<int>& row,
                       std::string& error);

}  // namespace pelmora::ctl
