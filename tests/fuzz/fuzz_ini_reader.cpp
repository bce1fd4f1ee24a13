// The settings file reader on arbitrary files: Set.ini and the language files
// (read through the same reader) live in the user-writable data root. What a
// reader lists must read back by name, and a write changes its one key and
// nothing else. The text is read from memory, which parses as a file would.
// Every read parses the text, as the reader's reads do, so a run lists a
// few sections and reads back a few keys.

#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "platform/ini.h"
#include "support/quiet_log.h"

using pelmora::platform::Ini;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void Lower(std::string& s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// The first value of every section and key, by lower-case names, as read
// through the lists (at most a few sections, to keep each run short). A
// section's list takes in every header of that name, so it is read once.
std::map<std::pair<std::string, std::string>, std::string> Values(const Ini& ini) {
  std::map<std::pair<std::string, std::string>, std::string> values;
  std::set<std::string> listed;
  for (std::string section : ini.SectionNames()) {
    Lower(section);
    if (listed.size() == 8) break;
    if (!listed.insert(section).second) continue;
    for (auto [key, value] : ini.GetSectionPairs(section)) {
      Lower(key);
      values.emplace(std::make_pair(section, std::move(key)), std::move(value));
    }
  }
  return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const pelmora::fuzz::QuietLog quiet;
  Ini ini = Ini::FromText(std::string(reinterpret_cast<const char*>(data), size));
  const auto before = Values(ini);
  // A key listed in a section reads back by name: its first line in the
  // sections of that name. Some 6 keys spread over the listing (its first
  // included) keep a run short.
  const size_t step = before.size() / 6 + 1;
  size_t index = 0;
  for (const auto& [name, value] : before) {
    if (index++ % step != 0) continue;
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
