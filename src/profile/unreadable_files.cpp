/*
 * Keys each marked path by its normalized absolute form and, before a rewrite, keeps a marked
 * file's bytes aside once, then drops its mark.
 */
#include "profile/unreadable_files.h"

#include <filesystem>
#include <system_error>

#include "macro/keep_unreadable.h"

namespace pelmora::profile {

namespace fs = std::filesystem;

std::string UnreadableFiles::Key(const std::string& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  // When the absolute form cannot be made, the path as given is the key.
  return ec ? path : absolute.lexically_normal().string();
}

bool UnreadableFiles::PrepareRewrite(const std::string& path) {
  // An unmarked path needs nothing kept, so the rewrite may go ahead at once.
  if (!IsMarked(path)) return true;
  std::error_code ec;
  if (!fs::exists(path, ec)) {
    Forget(path);
    return true;
  }
  if (!macro::KeepUnreadableFile(path)) return false;
  Forget(path);
  return true;
}

}  // namespace pelmora::profile
