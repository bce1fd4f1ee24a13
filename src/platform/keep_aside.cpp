#include "platform/keep_aside.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "platform/atomic_file.h"

namespace fs = std::filesystem;

namespace pelmora::platform {

std::string KeepAside(const std::string& path, const std::string& tag, KeepMode mode) {
  std::error_code ec;
  if (!fs::exists(path, ec)) {
    errno = ENOENT;
    return {};
  }
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &t);
  const std::string base = path + tag + stamp;
  std::string kept = base;
  for (int n = 2; fs::exists(kept, ec); ++n) kept = base + "-" + std::to_string(n);
  std::string bytes;
  if (mode == KeepMode::kCopy && ReadFile(path, bytes)) return WriteFileAtomic(kept, bytes) ? kept : std::string{};
  return std::rename(path.c_str(), kept.c_str()) == 0 ? kept : std::string{};
}

}  // namespace pelmora::platform
