#include "device_session.h"

#include <cstdio>

#include "device/commands.h"

namespace pelmora::ctl {

DeviceSession::~DeviceSession() {
  // Handles of the table rows must go before the bus that made them.
  device::SetCurrentHandle(nullptr);
  finder_.reset();
}

bool DeviceSession::Open(const Context& ctx, std::string& error) {
  if (!ctx.simulate) {
    error =
        "this build reaches real mice only through the shared device backend, which is not in it yet; "
        "use --simulate";
    return false;
  }
  simBus_ = std::make_unique<sim::SimBus>();
  for (const std::string& key : ctx.simModels) {
    if (!simBus_->Plug(key)) {
      error = "unknown emulated model \"" + key + "\"";
      return false;
    }
  }
  simBus_->WaitIdle();
  finder_ = std::make_unique<device::FindDev>(*simBus_, ".");
  finder_->LoadDeviceList();
  return true;
}

const device::DeviceEntry* DeviceSession::SelectMouse(std::optional<int> row, std::string& error) {
  if (!finder_) {
    error = "no devices";
    return nullptr;
  }
  if (row) {
    if (*row < 0 || static_cast<size_t>(*row) >= finder_->RowCount()) {
      error = "no device " + std::to_string(*row) + " (the table has " + std::to_string(finder_->RowCount()) +
              " rows; see pelmoractl list)";
      return nullptr;
    }
    const device::DeviceEntry& entry = finder_->Row(*row);
    if (entry.DevType != device::kDevMouse) {
      error = "device " + std::to_string(*row) + " is not a mouse";
      return nullptr;
    }
    if (!entry.Exist || !entry.hDevWr) {
      error = "device " + std::to_string(*row) + " (" + entry.DevName + ") is not connected";
      return nullptr;
    }
    return &entry;
  }
  for (const device::DeviceEntry& entry : finder_->Devices())
    if (entry.DevType == device::kDevMouse && entry.Exist && entry.hDevWr) return &entry;
  error = "no mouse is connected";
  return nullptr;
}

std::shared_ptr<sim::EmulatedMouse> DeviceSession::Emulated(const device::DeviceEntry& row) const {
  if (!simBus_) return nullptr;
  for (const auto& mouse : simBus_->Mice())
    if (simBus_->PathOf(mouse) == row.DevPath) return mouse;
  return nullptr;
}

void DeviceSession::WriteTrace(const Context& ctx) const {
  if (ctx.traceFile.empty() || !simBus_) return;
  // One file per mouse when several are plugged in.
  auto mice = simBus_->Mice();
  for (size_t i = 0; i < mice.size(); ++i) {
    std::string path = mice.size() == 1 || i == 0 ? ctx.traceFile : ctx.traceFile + "." + std::to_string(i);
    if (!mice[i]->WriteTrace(path))
      std::fprintf(stderr, "pelmoractl: cannot write the trace to %s\n", path.c_str());
  }
}

bool ParseDeviceOption(const std::vector<std::string>& args, size_t& i, std::optional<int>& row,
                       std::string& error) {
  if (i + 1 >= args.size()) {
    error = "--device needs a number";
    return false;
  }
  const std::string& text = args[++i];
  if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) {
    error = "--device needs a number, not \"" + text + "\"";
    return false;
  }
  row = std::stoi(text);
  return true;
}

}  // namespace pelmora::ctl
