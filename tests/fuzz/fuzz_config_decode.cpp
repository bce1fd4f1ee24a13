// The reader of a mouse's configuration memory on arbitrary memory. An even
// first byte decodes the rest as a whole image (up to 4 KiB); an odd one
// decodes one macro whose start and event count are the next four bytes,
// as values. What it reports must stay inside the memory it was given. The
// whole image is the reader's JSON document, an object per macro event: that
// half keeps the target to a few hundred inputs a second.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "sim/config_decode.h"

namespace {

using nlohmann::json;

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckMacro(const json& macro, std::span<const uint8_t> memory, unsigned start, int eventCount) {
  Check(macro.at("start") == start);
  if (!macro.contains("events")) {
    Check(start + 2 > memory.size() && macro.contains("error"));
    return;
  }
  const json& events = macro.at("events");
  const unsigned end = macro.at("end");
  // A macro reads forward from its start, within the memory.
  Check(end >= start + 2 && end <= memory.size());
  Check(events.size() <= static_cast<size_t>(eventCount));
  // Fewer events than asked for only when the memory ran out.
  Check(macro.contains("error") == (events.size() < static_cast<size_t>(eventCount)));
  for (const json& e : events) {
    Check(e.at("delay").get<int>() >= 0);
    if (e.contains("ledData")) {
      const unsigned at = start + e.at("offset").get<unsigned>();
      Check(at < memory.size() && e.at("ledData").size() <= memory.size() - at);
    }
  }
}

// The same rules for the macro as values, which is what the JSON is made of.
void CheckMacro(const pelmora::sim::DecodedMacro& macro, std::span<const uint8_t> memory, unsigned start,
                int eventCount) {
  Check(macro.start == start);
  if (!macro.inMemory) {
    Check(start + 2 > memory.size() && macro.error && macro.events.empty());
    return;
  }
  Check(macro.end >= start + 2 && macro.end <= memory.size());
  Check(macro.events.size() <= static_cast<size_t>(eventCount));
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
      Check(e.ledData->front() == memory[at]);
    }
  }
  // Every event takes its two bytes and its operands, continuation pairs
  // come on top.
  Check(macro.end - start - 2 >= bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if (data[0] % 2 == 0) {
    const std::span<const uint8_t> memory(data + 1, std::min<size_t>(size - 1, 4096));
    const json image = pelmora::sim::DecodeConfiguration(memory);
    const bool valid = !memory.empty() && memory[0] == 0x5A;
    Check(image.at("valid") == valid);
    if (!valid) return 0;
    Check(image.at("profiles").size() == 4);
    for (const json& profile : image.at("profiles")) {
      Check(profile.at("keys").size() == 12);
      for (const json& entry : profile.at("perKey")) {
        const json& macro = entry.at("macro");
        CheckMacro(macro, memory, macro.at("start"), entry.at("eventCount"));
      }
    }
    return 0;
  }
  if (size < 5) return 0;
  const unsigned start = (data[1] | data[2] << 8) & 0x3FFF;
  const int eventCount = (data[3] | data[4] << 8) & 0x3FFF;
  const std::span<const uint8_t> memory(data + 5, std::min<size_t>(size - 5, 4096));
  CheckMacro(pelmora::sim::DecodeMacroEvents(memory, start, eventCount), memory, start, eventCount);
  return 0;
}
