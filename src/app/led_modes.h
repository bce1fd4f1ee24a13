#pragma once
// The lighting modes of a mouse model from its "<folder>/Config/led.json":
// per mode number 0-13 the mode's name and which settings it offers.

#include <string>
#include <string_view>
#include <vector>

#include "net/link_host.h"

namespace pelmora::app {

// Indexed by mode number. A mode missing from the file, or a file that
// cannot be read or parsed (logged), gives entries with an empty name.
std::vector<io::src::LedModeInfo> LoadLedModes(const std::string& folder);
// The same from the file's text; `path` names it in the log.
std::vector<io::src::LedModeInfo> ParseLedModes(std::string_view text, const std::string& path);

}  // namespace pelmora::app
