#include "macro/keep_unreadable.h"

#include <cerrno>
#include <ctime>
#include <filesystem>

#include "log/log.h"
#include "platform/atomic_file.h"

namespace fs = std::filesystem;

namespace pelmora::macro {

bool KeepUnreadableFile(const std::string& path) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return true;
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &t);
  std::string kept = path + ".corrupt-" + stamp;
  std::string bytes;
  // A file that cannot even be read is moved aside instead of copied.
  bool ok = platform::ReadFile(path, bytes) ? platform::WriteFileAtomic(kept, bytes)
                                            : (fs::rename(path, kept, ec), !ec);
  if (!ok) {
    log::SystemError(errno, "cannot keep the unreadable file " + path + " as " + kept);
    return false;
  }
  log::Warning("the unreadable file %s was kept as %s", path.c_str(), kept.c_str());
  return true;
}

}  // namespace pelmora::macro
