// The library loader on arbitrary text: whatever it reads must survive a
// save and load unchanged, and every record must stay within its slots.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "macro/event_text.h"
#include "macro/macro_library.h"

using namespace pelmora::macro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<MacroGroup> groups;
  std::string error;
  ParseLibrary(text, groups, error);
  Json doc = Json::object();
  doc["MacroGrpInfo"] = Json::array();
  for (const MacroGroup& g : groups) {
    for (const MacroEntry& m : g.macros) {
      if (m.record.num > kMaxEvents) std::abort();
      for (int i = 0; i < m.record.num; ++i) EventText(m.record, i);
    }
    doc["MacroGrpInfo"].push_back(GroupToJson(g));
  }
  std::vector<MacroGroup> again;
  if (!ParseLibrary(DumpDocument(doc), again, error) || again != groups) std::abort();
  return 0;
}
