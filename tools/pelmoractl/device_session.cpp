/*
 * Sets up the bus that a device sub-command talks to: emulated mice under --simulate, otherwise
 * the hidraw nodes. It then loads the finder's device list from that bus. SelectMouse picks one
 * mouse row, either from --device N or the first present mouse, and passes its path to Chosen.
 * Chosen records the path for the trace and arms any --simulate-fault spec on that emulated mouse.
 * On destruction, the trace of the chosen mouse, or else of the first emulated mouse, is written
 * to the --trace file.
 */
#include "device_session.h"

#include <cstdio>
#include <cstdlib>

#include "device/access_hint.h"
#include "device/device_table.h"
#include "hid/hidraw_bus.h"
#include "sim/remembered_memory.h"

namespace pelmora::ctl {

DeviceSession::DeviceSession(Context& ctx) : ctx_(ctx) {
  hid::Bus* bus = nullptr;
  if (ctx.simulate) {
    simBus_ = std::make_unique<sim::SimBus>();
    // An unknown model key is reported, but the session goes on and the remaining keys are still
    // plugged in.
    for (const auto& key : ctx.simModels)
      if (!sim::PlugRemembering(*simBus_, key, sim::kMemoryFolder, ctx.simulateFresh)) std::fprintf(stderr, "pelmoractl: no emulated model named '%s'\n", key.c_str());
    bus = simBus_.get();
  } else {
    realBus_ = std::make_unique<hid::HidrawBus>();
    bus = realBus_.get();
  }
  finder_ = std::make_unique<device::FindDev>(*bus);
  finder_->LoadDeviceList();
}

DeviceSession::~DeviceSession() {
  // Only a simulated session given --trace writes anything.
  if (!simBus_ || ctx_.traceFile.empty()) return;
  std::shared_ptr<sim::EmulatedMouse> mouse =
      tracedPath_.empty() ? nullptr : MouseAt(tracedPath_);
  // When no row was chosen, or its path matched no emulated mouse, the first plugged mouse's trace
  // is written instead.
  if (!mouse && !simBus_->Mice().empty()) mouse = simBus_->Mice().front();
  if (mouse && !mouse->WriteTrace(ctx_.traceFile))
    std::fprintf(stderr, "pelmoractl: cannot write the trace to %s\n", ctx_.traceFile.c_str());
}

std::shared_ptr<sim::EmulatedMouse> DeviceSession::MouseAt(const std::string& path) const {
  if (!simBus_) return nullptr;
  for (const auto& mouse : simBus_->Mice())
    if (simBus_->PathOf(mouse) == path) return mouse;
  return nullptr;
}

int DeviceSession::SelectMouse(std::vector<std::string>& args, int& exitCode) {
  int wanted = -1;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--device") continue;
    char* end = nullptr;
    // n is -1 when the value is missing, and the size check on the next line keeps end from being
    // read in that case. Otherwise end must reach the string's end, so "2x" or an empty word is
    // rejected.
    long n = i + 1 < args.size() ? std::strtol(args[i + 1].c_str(), &end, 10) : -1;
    if (i + 1 >= args.size() || *end != '\0' || n < 0) {
      std::fprintf(stderr, "pelmoractl: --device needs a row number (see 'pelmoractl list')\n");
      exitCode = kExitUsage;
      return -1;
    }
    wanted = static_cast<int>(n);
    // Both the option and its value are removed, so the sub-command's own parsing never sees them.
    args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
    break;
  }
  const auto& rows = finder_->Devices();
  if (wanted >= 0) {
    if (static_cast<size_t>(wanted) >= rows.size()) {
      std::fprintf(stderr, "pelmoractl: there is no device %d (rows 0-%zu)\n", wanted, rows.size() - 1);
      exitCode = kExitUsage;
      return -1;
    }
    const auto& row = rows[static_cast<size_t>(wanted)];
    if (row.DevType != device::kDevMouse) {
      std::fprintf(stderr, "pelmoractl: device %d (%s) is not a mouse\n", wanted, row.DevName.c_str());
      exitCode = kExitUsage;
      return -1;
    }
    if (!row.Exist) {
      std::fprintf(stderr, "pelmoractl: device %d (%s) is not plugged in\n", wanted, row.DevName.c_str());
      exitCode = ExplainAbsence();
      return -1;
    }
    Chosen(row.DevPath);
    return wanted;
  }
  // Without --device, the lowest-numbered present mouse wins. For example, rows [keyboard, absent
  // mouse, present mouse] give 2.
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].DevType == device::kDevMouse && rows[i].Exist) {
      Chosen(rows[i].DevPath);
      return static_cast<int>(i);
    }
  }
  std::fprintf(stderr, "pelmoractl: no supported mouse is plugged in\n");
  exitCode = ExplainAbsence();
  return -1;
}

void DeviceSession::Chosen(const std::string& path) {
  tracedPath_ = path;
  // Armed only now, so discovery's own reports do not set them off.
  sim::Faults faults;
  std::string error;
  // A spec that fails to parse is ignored here, since Main rejects unparsable specs with exit 2
  // before any session is built.
  if (auto mouse = MouseAt(path);
      mouse && !ctx_.simFaults.empty() && sim::ParseFaults(ctx_.simFaults, faults, error))
    mouse->SetFaults(faults);
}

int DeviceSession::ExplainAbsence() {
  const std::string denied = finder_->FindDeniedNode();
  // No denied node means the mouse is simply absent (exit 3); otherwise the access hint is printed
  // and exit 4 is returned.
  if (denied.empty()) return kExitNoDevice;
  std::fprintf(stderr, "pelmoractl: %s", device::AccessHint(denied).c_str());
  return kExitPermission;
}

}  // namespace pelmora::ctl
