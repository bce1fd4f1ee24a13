#include "device/access_hint.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace pelmora::device {

namespace {

bool Exists(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// The folders udev itself reads rules from.
bool RuleActive() {
  for (const char* dir : {"/etc/udev/rules.d", "/usr/lib/udev/rules.d", "/lib/udev/rules.d"})
    if (Exists(fs::path(dir) / kUdevRuleName)) return true;
  return false;
}

// Single quotes keep any path one word for the shell.
std::string ShellQuote(const std::string& s) {
  if (s.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+") ==
      std::string::npos)
    return s;
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

std::string UdevRuleSource() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const fs::path beside = exe.parent_path().parent_path() / "lib/udev/rules.d" / kUdevRuleName;
    if (Exists(beside)) return beside.lexically_normal().string();
    // A program run from a build tree: the program changes into its data
    // folder, so the source tree's copy is named by its full path.
    for (fs::path dir = exe.parent_path(); !dir.empty(); dir = dir.parent_path()) {
      const fs::path inSource = dir / "packaging" / kUdevRuleName;
      if (Exists(inSource)) return inSource.lexically_normal().string();
      if (dir == dir.root_path()) break;
    }
  }
  return std::string("packaging/") + kUdevRuleName;
}

std::string AccessFixCommand() {
  const std::string reload = "sudo udevadm control --reload-rules && sudo udevadm trigger --subsystem-match=hidraw";
  if (RuleActive()) return reload;
  return "sudo install -m 644 " + ShellQuote(UdevRuleSource()) + " /etc/udev/rules.d/ && " + reload;
}

std::string AccessHint(const std::string& node) {
  return "permission denied on " + node +
         "\n"
         "  Give your user access to the mice with the udev rule shipped with Pelmora:\n"
         "    " +
         AccessFixCommand() +
         "\n"
         "  then replug the mouse.\n";
}

}  // namespace pelmora::device
