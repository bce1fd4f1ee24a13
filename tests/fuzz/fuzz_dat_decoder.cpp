// The legacy ".dat" decoder on arbitrary files: the first byte picks the
// language table, the rest is the file.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "macro/dat_file.h"

using namespace pelmora::macro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  int language = data[0] % 30;
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (auto content = DecodeDat(text, language)) {
    for (const DatMacro& m : content->macros) {
      if (m.record.num > kMaxEvents || m.record.numXY > kMaxXYMoves) std::abort();
      // The name is the block's text up to its first zero unit, all 30 units
      // when the block holds none.
      const std::u16string_view block(m.record.nameBlock.data(), m.record.nameBlock.size());
      const size_t units = kNameBlockUnits;
      if (m.name.size() > units || block.substr(0, m.name.size()) != m.name ||
          m.name.find(u'\0') != std::u16string::npos ||
          (m.name.size() < units && block[m.name.size()] != u'\0'))
        std::abort();
    }
  }
  DecodeDatValue(text, language);
  return 0;
}
