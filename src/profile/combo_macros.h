#pragma once
// The recorded key combinations of a model, "<folder>/Config/ComboMac.json":
// {"ComboMacInfo": [{"MacroInfo": [...]} x 4]}, one list of the library's
// macro objects per key profile, position = device key slot - 1. The
// predefined lists beside it ("ShortCutMac.json", "CustomMac.json" and the
// gun list "PUBG.json") are macro::MacroList files.

#include <array>
#include <string>
#include <vector>

#include "macro/macro_library.h"
#include "macro/macro_model.h"
#include "profile/json_value.h"
#include "profile/key_binding.h"
#include "profile/unreadable_files.h"

namespace pelmora::profile {

inline constexpr const char* kShortCutListPath = "./res/DodazAzev/ShortCutMac.json";
inline constexpr const char* kCustomListPath = "./res/DodazAzev/CustomMac.json";
inline constexpr const char* kGunListPath = "./res/DodazAzev/PUBG.json";

// The recorded key combinations of one model, per key profile.
class ComboMacros {
 public:
  static std::string PathIn(const std::string& folder) { return folder + "/Config/ComboMac.json"; }

  // kFailed keeps the lists read before the fault; the file is kept aside
  // before this object first rewrites it.
  macro::LoadStatus Load(const std::string& folder);
  bool Save(const std::string& folder);
  // Keeps an unreadable PathIn(folder) aside before it is rewritten; false
  // when the file must be left alone.
  bool PrepareRewrite(const std::string& folder) { return unreadable_.PrepareRewrite(PathIn(folder)); }
  // The file's text.
  std::string Text() const;
  void FromJson(const Json& document);
  Json ToJson() const;

  // The record of device key slot `slot` (1-based) in a profile; null when
  // there is none.
  const macro::MacroEntry* At(int profile, int slot) const;
  // Stores the record at that slot, replacing the previous one. False for a
  // profile or slot out of range.
  bool Set(int profile, int slot, macro::MacroEntry entry);
  const std::vector<macro::MacroEntry>& List(int profile) const { return lists_.at(profile); }

  static constexpr int kMaxSlot = 14;

 private:
  std::array<std::vector<macro::MacroEntry>, kProfileCount> lists_;
  UnreadableFiles unreadable_;
};

}  // namespace pelmora::profile
