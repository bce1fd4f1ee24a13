/*
 * Holds the combination macros of every profile, one MacroEntry list per profile indexed by device
 * slot, and stores them as one JSON document in a folder. Load clears the lists and parses the
 * file through LoadDocument, which tells a missing file from an unreadable one and marks the
 * latter in unreadable_. Save writes through WriteDocument, which asks unreadable_ before
 * rewriting. At and Set read and write single slots.
 */
#include "profile/combo_macros.h"

#include <cerrno>

#include "log/log.h"
#include "macro/macro_json.h"
#include "platform/atomic_file.h"

namespace pelmora::profile {

namespace {

const char* const kMacroInfo = "MacroInfo";
const char* const kComboInfo = "ComboMacInfo";

// Reads the document of path; Missing and Failed are logged, Failed also
// marked for keeping aside.
template <class Parse>
macro::LoadStatus LoadDocument(const std::string& path, UnreadableFiles& unreadable, Parse&& parse) {
  std::string text;
  if (!platform::ReadFile(path, text)) {
    // errno is saved at once, before logging can change it.
    const int error = errno;
    // Only a file that does not exist counts as Missing; any other read failure is marked in
    // unreadable.
    if (error != ENOENT) {
      log::SystemError(error, "macro list " + path + " cannot be read");
      unreadable.Mark(path);
      return macro::LoadStatus::kFailed;
    }
    log::Warning("macro list %s cannot be read", path.c_str());
    return macro::LoadStatus::kMissing;
  }
  try {
    // Malformed text and any type error thrown while reading both end here as Failed.
    parse(Json::parse(text));
  } catch (const std::exception& e) {
    log::Error("macro list %s: %s", path.c_str(), e.what());
    unreadable.Mark(path);
    return macro::LoadStatus::kFailed;
  }
  // A successful read clears an earlier mark for this path.
  unreadable.Forget(path);
  return macro::LoadStatus::kLoaded;
}

bool WriteDocument(const std::string& path, UnreadableFiles& unreadable, const Json& document) {
  // When PrepareRewrite refuses, nothing is written and Save reports failure.
  if (!unreadable.PrepareRewrite(path)) return false;
  if (!platform::WriteFileAtomic(path, macro::DumpDocument(document))) {
    log::SystemError(errno, "macro list not written: " + path);
    return false;
  }
  return true;
}

void ReadEntries(const Json& list, std::vector<macro::MacroEntry>& out) {
  // Thrown like the JSON library's own type errors so that LoadDocument reports it the same way.
  if (!list.is_array())
    throw Json::type_error::create(302, std::string("type must be array, but is ") + list.type_name(), &list);
  for (const Json& m : list) out.push_back(macro::MacroFromJson(m));
}

Json WriteEntries(const std::vector<macro::MacroEntry>& entries) {
  Json list = Json::array();
  for (const macro::MacroEntry& e : entries) list.push_back(macro::MacroToJson(e));
  return list;
}

}  // namespace

macro::LoadStatus ComboMacros::Load(const std::string& folder) {
  // The lists are cleared here as well, so a missing or unreadable file leaves every profile
  // empty.
  for (auto& list : lists_) list.clear();
  return LoadDocument(PathIn(folder), unreadable_, [&](const Json& doc) { FromJson(doc); });
}

bool ComboMacros::Save(const std::string& folder) {
  return WriteDocument(PathIn(folder), unreadable_, ToJson());
}

std::string ComboMacros::Text() const { return macro::DumpDocument(ToJson()); }

void ComboMacros::FromJson(const Json& document) {
  for (auto& list : lists_) list.clear();
  // at throws when the key is absent, which makes the load Failed.
  const Json& profiles = document.at(kComboInfo);
  if (!profiles.is_array())
    throw Json::type_error::create(302, std::string("type must be array, but is ") + profiles.type_name(),
                                   &profiles);
  // Profiles past lists_.size() are ignored, and one that is not an object or has no macro list
  // stays empty.
  for (size_t p = 0; p < profiles.size() && p < lists_.size(); ++p) {
    const Json& profile = profiles[p];
    if (profile.is_object() && profile.contains(kMacroInfo)) ReadEntries(profile.at(kMacroInfo), lists_[p]);
    // A profile list longer than the device has slots is cut, so a file
    // cannot make the program keep unbounded data around.
    if (lists_[p].size() > static_cast<size_t>(kMaxSlot)) lists_[p].resize(kMaxSlot);
  }
}

Json ComboMacros::ToJson() const {
  Json profiles = Json::array();
  // Every list is written, empty ones included, so a saved file keeps one entry per list.
  for (const auto& list : lists_) profiles.push_back(Json{{kMacroInfo, WriteEntries(list)}});
  return Json{{kComboInfo, std::move(profiles)}};
}

const macro::MacroEntry* ComboMacros::At(int profile, int slot) const {
  if (profile < 0 || profile >= kProfileCount || slot < 1 || slot > kMaxSlot) return nullptr;
  const auto& list = lists_[profile];
  if (static_cast<size_t>(slot) > list.size()) return nullptr;
  // Slots count from 1, so slot 3 reads list[2]. An entry with an empty guid, such as a gap filler
  // left by Set, counts as none.
  const macro::MacroEntry& e = list[slot - 1];
  return e.guid.empty() ? nullptr : &e;
}

bool ComboMacros::Set(int profile, int slot, macro::MacroEntry entry) {
  if (profile < 0 || profile >= kProfileCount || slot < 1 || slot > kMaxSlot) return false;
  auto& list = lists_[profile];
  if (list.size() < static_cast<size_t>(slot)) list.resize(slot);  // empty records fill the gap
  list[slot - 1] = std::move(entry);
  return true;
}

}  // namespace pelmora::profile
