#pragma once
// What the DPI notice shows of a mouse's stored profile: the DPI value of a
// level (the capability file's display text of the level's gear) and the
// active key profile.

#include <optional>
#include <string>

namespace pelmora::profile {

struct DpiLevelText {
  std::string value;  // e.g. "2400"
  int profile = 0;    // active key profile, 0-3
};

// Reads "<deviceFolder>/Config/MouseConfig.json" and the capability file.
// Null when the profile cannot be read, the level is not one of the six, or
// the gear has no display text.
std::optional<DpiLevelText> ReadDpiLevelText(const std::string& deviceFolder, int level);

}  // namespace pelmora::profile
