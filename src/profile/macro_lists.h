#pragma once
// The macro lists kept beside the profiles, in the library's macro object
// layout: the predefined lists "./res/DodazAzev/ShortCutMac.json",
// "CustomMac.json" and the gun list "PUBG.json" ({"MacroInfo": [...]}), and
// the per-model combination lists "<folder>/Config/ComboMac.json"
// ({"ComboMacInfo": [{"MacroInfo": [...]} x 4]}, one list per key profile,
// position = device key slot - 1).

#include <array>
#include <string>
#include <vector>

#include "macro/macro_model.h"
#include "profile/json_value.h"
#include "profile/key_binding.h"
#include "profile/unreadable_files.h"

namespace pelmora::profile {

inline constexpr const char* kShortCutListPath = "./res/DodazAzev/ShortCutMac.json";
inline constexpr const char* kCustomListPath = "./res/DodazAzev/CustomMac.json";
inline constexpr const char* kGunListPath = "./res/DodazAzev/PUBG.json";

enum class ListLoad { Loaded, Missing, Failed };

class MacroList {
 public:
  // Missing: the list is empty. Failed: the entries before the fault stay,
  // the fault is logged and the file is kept aside before this list first
  // rewrites it.
  ListLoad Load(const std::string& path);
  bool Save(const std::string& path);

  void FromJson(const Json& document);  // throws on a fault; entries read before it stay
  Json ToJson() const;

  // Index of the entry with that identifier, or -1.
  int Find(const std::string& guid) const;

  std::vector<macro::MacroEntry> entries;

 private:
  UnreadableFiles unreadable_;
};

// The recorded key combinations of one model, per key profile.
class ComboMacros {
 public:
  static std::string PathIn(const std::string& folder) { return folder + "/Config/ComboMac.json"; }

  ListLoad Load(const std::string& folder);
  bool Save(const std::string& folder);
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
