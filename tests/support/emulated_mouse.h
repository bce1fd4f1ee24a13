#pragma once
// The configuration collection of an emulated mouse plugged into a bus,
// opened for writing as the program opens a row's hDevWr.

#include <memory>

#include "hid/bus.h"
#include "sim/sim_bus.h"

// In the emulator's namespace: a nested "testing" would hide gtest's in the
// suites that include this.
namespace pelmora::sim {

// Null when the mouse is not plugged into bus or has no such collection.
inline hid::HandlePtr OpenConfigHandle(SimBus& bus, const std::shared_ptr<EmulatedMouse>& mouse) {
  hid::HandlePtr handle;
  for (const auto& c : bus.Enumerate())
    if (mouse && c.path == bus.PathOf(mouse) && c.usagePage == hid::kUsagePageConfig)
      handle = bus.Open(c, hid::Access::Write).handle;
  return handle;
}

}  // namespace pelmora::sim
