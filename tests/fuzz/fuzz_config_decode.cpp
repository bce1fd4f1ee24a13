// The reader of one macro in a mouse's configuration memory, as values: the
// first four bytes are its start and event count, the rest (up to 4 KiB) is
// the memory. What it reports must stay inside the memory it was given. The
// whole image, which is made into JSON, has its own target
// (fuzz_config_image).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "sim/config_decode.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const unsigned start = (data[0] | data[1] << 8) & 0x3FFF;
  const int eventCount = (data[2] | data[3] << 8) & 0x3FFF;
  const std::span<const uint8_t> memory(data + 4, std::min<size_t>(size - 4, 4096));
  const pelmora::sim::DecodedMacro macro = pelmora::sim::DecodeMacroEvents(memory, start, eventCount);

  Check(macro.start == start);
  if (!macro.inMemory) {
    Check(start + 2 > memory.size() && macro.error && macro.events.empty());
    return 0;
  }
  // A macro reads forward from its start, within the memory.
  Check(macro.end >= start + 2 && macro.end <= memory.size());
  Check(macro.header == (memory[start] | memory[start + 1] << 8));
  Check(macro.events.size() <= static_cast<size_t>(eventCount));
  // Fewer events than asked for only when the memory ran out.
  Check((macro.error != nullptr) == (macro.events.size() < static_cast<size_t>(eventCount)));
  unsigned bytes = 0;
  for (const auto& e : macro.events) {
    Check(e.delay >= 0);
    Check(e.state.has_value() <= e.hasState);
    bytes += 2 + (e.code == 0xF6 ? 4 : e.code >= 0xF7 && e.code <= 0xFA ? 2 : 0);
    if (e.ledData) {
      Check(e.code == 0xF9 && e.offset);
      const unsigned at = start + *e.offset;
      Check(at < memory.size() && e.ledData->size() <= memory.size() - at && !e.ledData->empty());
      Check(std::equal(e.ledData->begin(), e.ledData->end(), memory.begin() + at));
    }
  }
  // Every event takes its two bytes and its operands, continuation pairs
  // come on top.
  Check(macro.end - start - 2 >= bytes);
  return 0;
}
