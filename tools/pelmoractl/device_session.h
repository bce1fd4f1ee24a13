#pragma once
// What the device sub-commands share: the bus (emulated mice when
// --simulate, else the hidraw nodes), the device finder with the device list
// loaded, and the choice of one row by --device N.

#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "device/find_dev.h"
#include "hid/bus.h"
#include "sim/sim_bus.h"

namespace pelmora::ctl {

class DeviceSession {
 public:
  explicit DeviceSession(Context& ctx);
  ~DeviceSession();  // writes the emulator trace when --trace was given

  device::FindDev& finder() { return *finder_; }
  // Emulated bus and the mice plugged into it; null when not simulating.
  sim::SimBus* simBus() { return simBus_.get(); }
  std::shared_ptr<sim::EmulatedMouse> MouseAt(const std::string& path) const;

  // The row named by "--device N" in args (removed from args), or the first
  // present mouse. Returns the row index, or -1 with a message printed and
  // `exitCode` set.
  int SelectMouse(std::vector<std::string>& args, int& exitCode);

 private:
  // Why no mouse is present: a node of ours we may not open, or none at all.
  int ExplainAbsence();
  // The row the command works on: its trace is written, its faults armed.
  void Chosen(const std::string& path);

  Context& ctx_;
  std::unique_ptr<sim::SimBus> simBus_;
  std::unique_ptr<hid::Bus> realBus_;
  std::unique_ptr<device::FindDev> finder_;
  std::string tracedPath_;
};

}  // namespace pelmora::ctl
