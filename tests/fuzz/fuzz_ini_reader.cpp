// The settings file reader on arbitrary files: Set.ini and the language files
// (read through the same reader) live in the user-writable data root. What a
// reader lists must read back by name, and a write changes its one key and
// nothing else. The text is read from memory, which parses as a file would.
// Every read parses the whole text, as the reader's reads do: on the
// corpus's larger files (a few KiB) that is a few hundred inputs a second.

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "platform/ini.h"
#include "support/quiet_log.h"

using pelmora::platform::Ini;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

bool Lower(std::string& s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return true;
}

// The first value of every section and key, by lower-case names, as read
// through the lists (at most a few sections, to keep each run short).
std::map<std::pair<std::string, std::string>, std::string> Values(const Ini& ini) {
  std::map<std::pair<std::string, std::string>, std::string> values;
  int sections = 0;
  for (std::string section : ini.SectionNames()) {
    if (++sections > 8) break;
    for (auto [key, value] : ini.GetSectionPairs(section)) {
      std::string s = section, k = key;
      Lower(s) && Lower(k);
      values.emplace(std::make_pair(s, k), value);
    }
  }
  return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const pelmora::fuzz::QuietLog quiet;
  Ini ini = Ini::FromText(std::string(reinterpret_cast<const char*>(data), size));
  const auto before = Values(ini);
  // Every read parses the whole text: a few keys keep a run short.
  int reads = 0;
  for (const auto& [name, value] : before) {
    if (++reads > 16) break;
    // A key listed in a section reads back by name: its first line in the
    // sections of that name.
    const std::string read = ini.GetString(name.first, name.second, "\x01");
    Check(read == value);
    Check(ini.GetInt(name.first, name.second, -7) == Ini::ParseInt(read));
  }

  // A write of an existing key (the first listed) and of a new one.
  std::pair<std::string, std::string> existing{"fuzz", "written"};
  if (!before.empty()) existing = before.begin()->first;
  Check(ini.WriteString(existing.first, existing.second, "v1"));
  Check(ini.WriteInt("NewSection", "NewKey", 42));
  Check(ini.GetString(existing.first, existing.second) == "v1");
  Check(ini.GetInt("newsection", "NEWKEY") == 42);
  const auto after = Values(ini);
  for (const auto& [name, value] : before) {
    if (name == existing || name == std::make_pair(std::string("newsection"), std::string("newkey"))) continue;
    auto it = after.find(name);
    Check(it != after.end() && it->second == value);
  }
  return 0;
}
