#pragma once
// Builds macro records for playback tests.

#include <initializer_list>

#include "macro/macro_record.h"

namespace pelmora::testing {

inline macro::MacroRecord MakeMacro(uint8_t rptType, uint16_t macRpt,
                                    std::initializer_list<macro::MacroEvent> events) {
  macro::MacroRecord r;
  r.rptType = rptType;
  r.macRpt = macRpt;
  int i = 0;
  for (const auto& e : events) r.SetEvent(i++, e);
  r.num = static_cast<uint16_t>(i);
  r.Recount();
  return r;
}

// Key usage down/up with a delay after it.
inline macro::MacroEvent KeyDown(uint8_t usage, uint16_t delay) { return {1, usage, 0, 0, delay}; }
inline macro::MacroEvent KeyUp(uint8_t usage, uint16_t delay) { return {2, usage, 0, 0, delay}; }

}  // namespace pelmora::testing
