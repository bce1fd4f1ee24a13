#include "profile/unreadable_files.h"

#include <ctime>
#include <filesystem>
#include <system_error>

#include "log/log.h"

namespace pelmora::profile {

namespace fs = std::filesystem;

std::string KeepCorruptCopy(const std::string& path) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string base = path + ".corrupt-" + stamp;
  for (int n = 1; n < 100; ++n) {
    std::string target = n == 1 ? base : base + "-" + std::to_string(n);
    std::error_code ec;
    if (fs::exists(target, ec)) continue;
    if (fs::copy_file(path, target, fs::copy_options::none, ec)) {
      log::Warning("kept unreadable file %s as %s", path.c_str(), target.c_str());
      return target;
    }
    log::Error("could not keep unreadable file %s: %s", path.c_str(), ec.message().c_str());
    return {};
  }
  log::Error("could not keep unreadable file %s: no free name", path.c_str());
  return {};
}

std::string UnreadableFiles::Key(const std::string& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  return ec ? path : absolute.lexically_normal().string();
}

bool UnreadableFiles::PrepareRewrite(const std::string& path) {
  if (!IsMarked(path)) return true;
  std::error_code ec;
  if (!fs::exists(path, ec)) {
    Forget(path);
    return true;
  }
  if (KeepCorruptCopy(path).empty()) return false;
  Forget(path);
  return true;
}

}  // namespace pelmora::profile
