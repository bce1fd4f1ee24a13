#pragma once
// The library's in-memory form: ordered groups of named macros, each with its
// record, its bind count and where it is bound.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "macro/macro_record.h"

namespace pelmora::macro {

// (profile name "Config", button name "KeyName") pairs of one device.
using MacroUsage = std::vector<std::pair<std::string, std::string>>;

struct MacroEntry {
  std::string guid;
  std::u16string name;
  MacroRecord record;
  uint32_t bindKeys = 0;                         // "BindKeys"
  std::map<std::u16string, MacroUsage> usage;    // device name -> bindings
  bool operator==(const MacroEntry&) const = default;
};

struct MacroGroup {
  std::string guid;
  std::u16string name;
  std::vector<MacroEntry> macros;
  bool operator==(const MacroGroup&) const = default;
};

}  // namespace pelmora::macro
