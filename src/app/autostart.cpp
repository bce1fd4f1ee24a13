#include "app/autostart.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "log/log.h"
#include "platform/atomic_file.h"

namespace pelmora::app {

std::string QuoteExecArgument(const std::string& arg) {
  // Reserved characters of the Exec key: an argument holding one of them
  // (or nothing) is quoted, and inside quotes " ` $ \ are escaped.
  static const std::string kReserved = " \t\n\"'\\><~|&;$*?#()`";
  bool quote = arg.empty() || arg.find_first_of(kReserved) != std::string::npos;
  std::string out;
  if (quote) out += '"';
  for (char c : arg) {
    if (c == '%') {
      out += "%%";
      continue;
    }
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    out += c;
  }
  if (quote) out += '"';
  // The file format escapes backslashes once more in every string value.
  std::string escaped;
  for (char c : out) {
    if (c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

std::string AutostartEntryText(const std::string& exePath, bool silent) {
  std::string exec = QuoteExecArgument(exePath);
  if (silent) exec += " -silent";
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Pelmora\n"
         "Comment=Gaming mouse configurator\n"
         "Exec=" +
         exec +
         "\n"
         "Icon=io.github.pelmora.Pelmora\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n" +
         std::string(kAutostartMarker) + "\n";
}

bool IsOurAutostartEntry(const std::string& text) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    if (text.compare(pos, end - pos, kAutostartMarker) == 0) return true;
    pos = end + 1;
  }
  return false;
}

std::string HomeDir() {
  const char* home = std::getenv("HOME");
  if (home && *home == '/') return home;
  // Started without HOME (a service manager, a cron job): ask the password
  // database rather than writing below the current folder.
  struct passwd pw {};
  struct passwd* found = nullptr;
  char buffer[4096];
  if (::getpwuid_r(::getuid(), &pw, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir)
    return found->pw_dir;
  return {};
}

std::string AutostartDir() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && *config == '/') return std::string(config) + "/autostart";
  const std::string home = HomeDir();
  if (home.empty()) return {};
  return home + "/.config/autostart";
}

std::string AutostartFileName(const std::string& valueName) {
  std::string name;
  for (char c : valueName) name += (c == '/' || c == '\0') ? '_' : c;
  if (name.empty() || name == "." || name == "..") name = "pelmora";
  return name + ".desktop";
}

int SetAutostart(bool enable, const std::string& valueName, bool silent, const std::string& exePath,
                 const std::string& dir) {
  if (dir.empty()) {
    log::Error("autostart: no home folder, the entry is left as it is");
    return 0;
  }
  std::string file = dir + "/" + AutostartFileName(valueName);
  // An entry of that name that we did not write belongs to another program:
  // never remove or overwrite it.
  std::string existing;
  const bool exists = ::access(file.c_str(), F_OK) == 0;
  if (exists && (!platform::ReadFile(file, existing) || !IsOurAutostartEntry(existing))) {
    log::Warning("autostart: %s was not written by Pelmora; it is left alone", file.c_str());
    return enable ? 0 : -1;
  }
  if (!enable) {
    if (!exists) return -1;
    if (::unlink(file.c_str()) != 0) {
      log::SystemError(errno, "autostart: cannot remove " + file);
      return 0;
    }
    return 1;
  }
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (!platform::WriteFileAtomic(file, AutostartEntryText(exePath, silent))) {
    log::SystemError(errno, "autostart: cannot write " + file);
    return 0;
  }
  return 1;
}

}  // namespace pelmora::app
