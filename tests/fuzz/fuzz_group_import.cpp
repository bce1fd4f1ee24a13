// The group importer on arbitrary files: an even first byte feeds the rest
// as a plain group file, an odd one as an encrypted file (password "pw"),
// whose plaintext then goes through the same parser.

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string_view>

#include "macro/decrypt_file.h"
#include "macro/group_import.h"
#include "macro/text.h"

using namespace pelmora::macro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string error;
  std::optional<MacroGroup> group;
  if (data[0] % 2 == 0) {
    group = ParseGroupText(rest, error);
  } else {
    std::ostringstream console;
    DecryptResult plain = DecryptBytes(rest, "pw", console);
    // Every failure says why on the console; a success says nothing.
    if (plain.ok() != console.str().empty()) std::abort();
    if (plain.ok()) group = ParseGroupText(plain.plaintext, error);
  }
  if (group) {
    if (group->name.size() > kMaxImportedNameUnits) std::abort();
    for (const MacroEntry& m : group->macros) {
      if (m.name.size() > kMaxImportedNameUnits || m.record.num > kMaxEvents) std::abort();
    }
  }
  return 0;
}
