/*
 * Copies an unreadable file aside through platform::KeepAside and logs where the copy went.
 */
#include "macro/keep_unreadable.h"

#include <cerrno>

#include "log/log.h"
#include "platform/keep_aside.h"

namespace pelmora::macro {

bool KeepUnreadableFile(const std::string& path) {
  std::string kept = platform::KeepAside(path, ".corrupt-", platform::KeepMode::kCopy);
  if (kept.empty()) {
    // An empty name with ENOENT means there was no file to keep, which counts as success.
    if (errno == ENOENT) return true;
    log::SystemError(errno, "cannot keep the unreadable file " + path);
    return false;
  }
  log::Warning("the unreadable file %s was kept as %s", path.c_str(), kept.c_str());
  return true;
}

}  // namespace pelmora::macro
