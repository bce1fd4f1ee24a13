// The reader of a mouse's whole configuration memory (up to 4 KiB) on
// arbitrary memory, as tests and users see it: a JSON document with an
// object per macro event. Every macro it lists must stay inside the memory.
// Building that document (up to 56 macros of up to 2,047 events each) is
// what keeps this target to a few hundred inputs a second, and to 120-190
// once a campaign has grown its images: the corpus's images hold about
// 1,200 JSON values each (up to 4,600), a few hundred microseconds of
// allocations even in an optimised build without sanitizers, and under
// ASan every allocation also records its stack. The macro reader itself is
// fuzzed fast by fuzz_config_decode.

#include <algorithm>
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
  Check(end >= start + 2 && end <= memory.size());
  Check(events.size() <= static_cast<size_t>(eventCount));
  Check(macro.contains("error") == (events.size() < static_cast<size_t>(eventCount)));
  for (const json& e : events) {
    Check(e.at("delay").get<int>() >= 0);
    if (e.contains("ledData")) {
      const unsigned at = start + e.at("offset").get<unsigned>();
      Check(at < memory.size() && e.at("ledData").size() <= memory.size() - at);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> memory(data, std::min<size_t>(size, 4096));
  const json image = pelmora::sim::DecodeConfiguration(memory);
  const bool valid = !memory.empty() && memory[0] == 0x5A;
  Check(image.at("valid") == valid);
  if (!valid) return 0;
  Check(image.at("profiles").size() == 4);
  for (const json& profile : image.at("profiles")) {
    Check(profile.at("keys").size() == 12);
    Check(profile.at("perKey").size() <= 14);
    for (const json& entry : profile.at("perKey")) {
      const json& macro = entry.at("macro");
      CheckMacro(macro, memory, macro.at("start"), entry.at("eventCount"));
    }
  }
  return 0;
}
