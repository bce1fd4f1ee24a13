#pragma once
// The other macro lists kept beside the profiles (shortcut, custom and gun
// macros, per-device combinations): {"MacroInfo": [macro objects]} with the
// same macro objects as the library. A list file that fails to load is kept
// aside before it is next saved, like the library.

#include <string>
#include <vector>

#include "macro/macro_library.h"

namespace pelmora::macro {

class MacroList {
 public:
  explicit MacroList(std::string path) : path_(std::move(path)) {}

  // kFailed keeps the entries read before the error.
  LoadStatus Load();
  bool Save();
  // Keeps an unreadable file aside before it is rewritten; false when the
  // file must be left alone.
  bool PrepareRewrite();
  // The file's text for these entries.
  static std::string Text(const std::vector<MacroEntry>& entries);

  const std::string& path() const { return path_; }
  std::vector<MacroEntry>& entries() { return entries_; }
  const std::vector<MacroEntry>& entries() const { return entries_; }
  // Index of the entry with that GUID, or -1.
  int Find(const std::string& guid) const;

 private:
  std::string path_;
  std::vector<MacroEntry> entries_;
  bool unreadable_ = false;
};

}  // namespace pelmora::macro
