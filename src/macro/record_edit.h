#pragma once
// Event insertion, replacement and removal on a record, keeping `num` and
// the per-kind counters equal to the events in use.

#include "macro/macro_record.h"

namespace pelmora::macro {

enum class EditResult {
  kDone,
  kFull,       // 275 events already
  kTooManyXY,  // would make a 51st XY move
  kBadIndex,   // no such event / macro, or not the open macro
  kNotSaved,   // changed in memory, but the library file could not be written
};

// Inserts before slot i (i is clamped to 0..num).
EditResult InsertEventAt(MacroRecord& record, int i, const MacroEvent& event);
// Replaces event i; the counters follow a change of kind.
EditResult ReplaceEventAt(MacroRecord& record, int i, const MacroEvent& event);
// Removes event i; an LED or code-251 event also gives up its data block.
EditResult RemoveEventAt(MacroRecord& record, int i);

}  // namespace pelmora::macro
