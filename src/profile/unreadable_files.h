#pragma once
// A file that failed to load is never silently replaced: before the first
// rewrite of such a file its bytes are kept as "<path>.corrupt-<time>" and the
// log says so. Each owner of a file remembers the paths it could not read.

#include <set>
#include <string>

namespace pelmora::profile {

class UnreadableFiles {
 public:
  void Mark(const std::string& path) { marked_.insert(Key(path)); }
  bool IsMarked(const std::string& path) const { return marked_.count(Key(path)) != 0; }
  void Forget(const std::string& path) { marked_.erase(Key(path)); }

  // Call before rewriting `path`. When it is marked and still on disk it is
  // kept aside first (macro::KeepUnreadableFile). False when the copy could not be made: the caller
  // must then leave the file alone.
  bool PrepareRewrite(const std::string& path);

 private:
  // "./res/a" and "res/a" are the same file.
  static std::string Key(const std::string& path);
  std::set<std::string> marked_;
};

}  // namespace pelmora::profile
