/*
 * Loads and saves one macro list file of the form {"MacroInfo": [macro objects]}, converting each
 * object with MacroFromJson and MacroToJson. Load records whether the file could not be read or
 * parsed. PrepareRewrite, which Save calls first, then keeps that unreadable file aside once
 * before the first rewrite, so a damaged file is never silently overwritten.
 */
#include "macro/macro_list.h"

#include <cerrno>
#include <filesystem>

#include "log/log.h"
#include "macro/keep_unreadable.h"
#include "platform/atomic_file.h"

namespace pelmora::macro {

LoadStatus MacroList::Load() {
  std::vector<MacroEntry> entries;
  std::error_code ec;
  std::string text;
  LoadStatus status = LoadStatus::kLoaded;
  if (!std::filesystem::exists(path_, ec)) {
    status = LoadStatus::kMissing;
  } else if (!platform::ReadFile(path_, text)) {
    log::SystemError(errno, "macro list " + path_ + " cannot be read");
    status = LoadStatus::kFailed;
  } else {
    try {
      Json doc = Json::parse(text);
      if (!doc.is_object()) throw FormatError("a macro list must be a JSON object");
      if (auto it = doc.find("MacroInfo"); it != doc.end()) {
        if (!it->is_array()) throw FormatError("\"MacroInfo\" must be an array");
        // A macro object that MacroFromJson rejects throws out of the loop, so entries keeps the
        // macros before it and the catch reports how many were read.
        for (const Json& m : *it) entries.push_back(MacroFromJson(m));
      }
    } catch (const std::exception& e) {
      log::Error("macro list %s: %s (%zu macro(s) read before the error)", path_.c_str(), e.what(),
                 entries.size());
      status = LoadStatus::kFailed;
    }
  }
  // Only kFailed marks the file unreadable; a missing file is simply written fresh on the next
  // save.
  unreadable_ = status == LoadStatus::kFailed;
  entries_ = std::move(entries);
  return status;
}

bool MacroList::PrepareRewrite() {
  if (unreadable_) {
    if (!KeepUnreadableFile(path_)) return false;
    // Cleared only after the file was kept aside, so a failed attempt is tried again on the next
    // save.
    unreadable_ = false;
  }
  return true;
}

std::string MacroList::Text(const std::vector<MacroEntry>& entries) {
  Json list = Json::array();
  for (const MacroEntry& e : entries) list.push_back(MacroToJson(e));
  Json doc = Json::object();
  doc["MacroInfo"] = std::move(list);
  return DumpDocument(doc);
}

bool MacroList::Save() {
  if (!PrepareRewrite()) return false;
  if (!platform::WriteFileAtomic(path_, Text(entries_))) {
    log::SystemError(errno, "cannot write the macro list " + path_);
    return false;
  }
  return true;
}

int MacroList::Find(const std::string& guid) const {
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].guid == guid) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace pelmora::macro
