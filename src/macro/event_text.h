#pragma once
// How an event of a macro is shown in the editor's list.

#include <string>

#include "macro/macro_record.h"

namespace pelmora::macro {

// Display text of event i of the record (UTF-8).
std::string EventText(const MacroRecord& record, int i);

// The two distances of an XY-move text ("[←]:12,[↓]:34"): the digits from
// the fifth character up to the comma, and from five characters after the
// comma to the end. Values are capped at 65535.
void ParseXYText(const std::string& text, uint16_t& x, uint16_t& y);

}  // namespace pelmora::macro
