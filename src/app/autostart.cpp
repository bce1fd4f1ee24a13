#include "app/autostart.h"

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
         "Icon=pelmora\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

std::string AutostartDir() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && *config == '/') return std::string(config) + "/autostart";
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/.config/autostart";
}

std::string AutostartFileName(const std::string& valueName) {
  std::string name;
  for (char c : valueName) name += (c == '/' || c == '\0') ? '_' : c;
  if (name.empty() || name == "." || name == "..") name = "pelmora";
  return name + ".desktop";
}

int SetAutostart(bool enable, const std::string& valueName, bool silent, const std::string& exePath,
                 const std::string& dir) {
  std::string file = dir + "/" + AutostartFileName(valueName);
  if (!enable) {
    if (::access(file.c_str(), F_OK) != 0) return -1;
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
