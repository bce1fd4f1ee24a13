#pragma once
// Lighting values as the gateway speaks them: the description answered to
// "isInit", the broadcast data, and the checked application of a client's
// values to the current state.

#include <vector>

#include "net/json_util.h"
#include "net/link_host.h"

namespace io::src {

inline constexpr int kDefaultSpeedMax = 6;
inline constexpr int kDefaultBrightnessMax = 7;
inline constexpr int kDirectionMax = 3;

// {"led": {"led_select_id", "led_detail": [...]}}.
Json LightingDescription(const LightingState& state, const std::vector<LedModeInfo>& modes);

// The "light_*" members describing a state (without "hostname").
Json LightingData(const LightingState& state, const std::vector<LedModeInfo>& modes);

// Applies the "light_*" members of `data` to `state`. Values are checked
// before they can reach the device: colours are cut to 24 bits, brightness,
// speed and direction are kept in their ranges, only the first seven colours
// and enables count, a mode name that is no known mode changes nothing, and a
// member of the wrong type is logged and left out. Returns the number of
// members refused.
int ApplyLightingData(const Json& data, const std::vector<LedModeInfo>& modes, LightingState& state);

}  // namespace io::src
