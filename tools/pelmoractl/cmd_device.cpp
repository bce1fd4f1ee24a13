// list and stamp: what the device finder sees, and the stamp a mouse holds.

#include <cstdio>

#include "commands.h"
#include "device/commands.h"
#include "device/device_table.h"
#include "device/protocol_family.h"
#include "device_session.h"

namespace pelmora::ctl {

// Prints one line per row the finder knows, absent devices included. The index in the first column
// is the N that --device takes.
int CmdList(Context& ctx, const std::vector<std::string>& args) {
  if (!args.empty()) {
    std::fprintf(stderr, "pelmoractl: list takes no arguments\n");
    return kExitUsage;
  }
  DeviceSession session(ctx);
  const auto& rows = session.finder().Devices();
  std::printf("%-3s %-16s %-14s %-9s %-6s %-7s %s\n", "#", "name", "model", "vid:pid", "family", "present",
              "path");
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto& row = rows[i];
    std::string name = row.UITextNameUtf8();
    // Device-bar names carry padding blanks; the table reads better without.
    while (!name.empty() && name.front() == ' ') name.erase(0, 1);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    // Placeholder rows show "-" as model and absent rows an empty path. vid:pid is two four-digit
    // hex numbers, for example 1a2b:0c3d.
    std::printf("%-3zu %-16s %-14s %04x:%04x %-6d %-7s %s\n", i, name.c_str(),
                row.IsPlaceholder() ? "-" : row.DevName.c_str(), static_cast<unsigned>(row.Vid),
                static_cast<unsigned>(row.Pid), row.IsStore, row.Exist ? "yes" : "no",
                row.Exist ? row.DevPath.c_str() : "");
  }
  return kExitOk;
}

// Prints the configuration stamp read from the selected mouse as an unsigned decimal. Only
// --device N is accepted, and families without a memory image are refused before any read.
int CmdStamp(Context& ctx, const std::vector<std::string>& argsIn) {
  std::vector<std::string> args = argsIn;
  DeviceSession session(ctx);
  int status = kExitOk;
  int row = session.SelectMouse(args, status);
  if (row < 0) return status;
  if (!args.empty()) {
    std::fprintf(stderr, "pelmoractl: stamp takes only --device N\n");
    return kExitUsage;
  }
  const auto& entry = session.finder().Row(static_cast<size_t>(row));
  if (!device::FamilyOf(entry.IsStore).HoldsImage()) {
    std::fprintf(stderr, "pelmoractl: %s (family %d) keeps no configuration stamp\n", entry.DevName.c_str(),
                 entry.IsStore);
    return kExitFailure;
  }
  // An empty optional means the read failed, and the command then exits with failure.
  std::optional<uint16_t> stamp = device::ReadStamp(entry.hDevWr);
  if (!stamp) {
    std::fprintf(stderr, "pelmoractl: the stamp could not be read from %s\n", entry.DevName.c_str());
    return kExitFailure;
  }
  std::printf("%u\n", *stamp);
  return kExitOk;
}

}  // namespace pelmora::ctl
