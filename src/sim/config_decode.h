#pragma once
// Reads a family-4 mouse's configuration memory back into a readable
// configuration, so tests and users can see what the mouse holds: per
// profile the key codes and per-key entries with their decoded macros, the
// DPI levels, lighting, polling code and stamp.
//
// Colours are given as the mouse stores them: three 4-bit values per
// colour, each (255 - component) / 16.
//
// Macro events: "delay" is the total delay in ms (the delay byte plus 127
// for each continuation pair). A delay event of 127 ms (or any length
// whose encoding opens with 127) that directly follows another event
// reads exactly like continuation pairs of that event; it is taken as such,
// as any reader of the byte stream must.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <vector>

namespace pelmora::sim {

// memory: the mouse's 4 KiB configuration memory.
nlohmann::json DecodeConfiguration(std::span<const uint8_t> memory);

// One macro starting at `start` with `eventCount` events.
nlohmann::json DecodeMacro(std::span<const uint8_t> memory, unsigned start, int eventCount);

// The same macro as values, as DecodeMacro gives it in JSON (a field that is
// not set is not in the JSON).
struct MacroEvent {
  uint8_t code = 0;
  int delay = 0;
  bool hasState = false;
  std::optional<int> state;  // with hasState; none: given as null
  std::optional<int> dx, dy, value, level, usage;
  std::optional<unsigned> offset;
  std::optional<std::vector<uint8_t>> ledData;
};
struct DecodedMacro {
  unsigned start = 0;
  bool inMemory = false;  // false: no header, events nor end
  int header = 0;
  std::vector<MacroEvent> events;
  unsigned end = 0;
  const char* error = nullptr;  // why fewer events than asked for were read
};
DecodedMacro DecodeMacroEvents(std::span<const uint8_t> memory, unsigned start, int eventCount);

}  // namespace pelmora::sim
