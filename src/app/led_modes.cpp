/*
 * Builds the table of lighting modes from led.json, where each mode is keyed by its number as a
 * string ("0", "1" and so on). The vector always has kLightingModes default entries. A file that
 * cannot be read or parsed leaves all of them default, and each mode object found replaces its
 * entry through ModeOf, which reads flags, colour caps and maxima from named members.
 */
#include "app/led_modes.h"

#include <nlohmann/json.hpp>

#include "log/log.h"
#include "platform/atomic_file.h"
#include "profile/json_value.h"

namespace pelmora::app {
namespace {

using Json = nlohmann::json;
using profile::MemberFlag;
using profile::MemberInt;

io::src::LedModeInfo ModeOf(const Json& mode) {
  io::src::LedModeInfo info;
  if (auto it = mode.find("LedName"); it != mode.end() && it->is_string()) info.name = it->get<std::string>();
  info.available = MemberFlag(mode, "LedEn");
  // A setting is offered when its slider or check box is shown.
  info.speedEn = MemberFlag(mode, "LedSpeedSliderEn");
  info.brightnessEn = MemberFlag(mode, "LedBrightSliderEn");
  info.symmetryEn = MemberFlag(mode, "LedSymmeEn");
  if (auto it = mode.find("LedColor"); it != mode.end() && it->is_array())
    for (size_t i = 0; i < it->size() && i < info.colorCaps.size(); ++i)
      info.colorCaps[i] = (*it)[i].is_number_integer() ? (*it)[i].get<int>() : 0;
  info.directionEn = {MemberFlag(mode, "LedBackwardValEn"), MemberFlag(mode, "LedPositiveValEn"),
                      MemberFlag(mode, "LedTwowayValEn"), MemberFlag(mode, "LedCoverValEn")};
  info.speedMax = MemberInt(mode, "LedSpeedMax");
  info.brightnessMax = MemberInt(mode, "LedBrightMax");
  return info;
}

}  // namespace

std::vector<io::src::LedModeInfo> LoadLedModes(const std::string& folder) {
  std::vector<io::src::LedModeInfo> modes(io::src::kLightingModes);
  const std::string path = folder + "/Config/led.json";
  std::string text;
  if (!platform::ReadFile(path, text)) {
    log::Warning("lighting modes: %s cannot be read", path.c_str());
    return modes;
  }
  return ParseLedModes(text, path);
}

std::vector<io::src::LedModeInfo> ParseLedModes(std::string_view text, const std::string& path) {
  std::vector<io::src::LedModeInfo> modes(io::src::kLightingModes);
  // Parsing without exceptions: a syntax error gives a discarded value instead of throwing.
  const Json doc = Json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    log::Error("lighting modes: %s is not a JSON object", path.c_str());
    return modes;
  }
  for (int n = 0; n < io::src::kLightingModes; ++n) {
    auto it = doc.find(std::to_string(n));
    // A mode key that is missing or not an object keeps its default entry.
    if (it != doc.end() && it->is_object()) modes[n] = ModeOf(*it);
  }
  return modes;
}

}  // namespace pelmora::app
