/*
 * Reads a model's lighting-mode file into a fixed array of mode descriptions. LoadLedJson clears
 * the array and parses the file without exceptions. It turns each top-level key into a mode number
 * with StoiStrict and passes each in-range object member to ModeOf. ModeOf fills one description
 * from tables that pair member names with flag and maximum fields, then adds the colour arrays and
 * direction flags. Out-of-range numbers and non-object values are skipped, but a key that is not a
 * number stops the load.
 */
#include "profile/led_json.h"

#include "log/log.h"
#include "platform/atomic_file.h"
#include "profile/dpi_color.h"
#include "profile/json_value.h"

namespace pelmora::profile {
namespace {

std::array<bool, 7> Flags(const Json& mode, const char* key) {
  std::array<bool, 7> out{};
  auto it = mode.find(key);
  if (it == mode.end() || !it->is_array()) return out;
  // Elements past the seventh are ignored and missing ones stay false. A non-number counts as
  // false, so [1, "1", 0.5] gives true, false, true.
  for (size_t i = 0; i < it->size() && i < out.size(); ++i)
    out[i] = (*it)[i].is_number() && (*it)[i].get<double>() != 0;
  return out;
}

// The led.json member behind each shown/hidden control and slider maximum.
struct FlagField {
  const char* key;
  // A pointer to member, assigned through d.*field in ModeOf, so that one loop fills every flag in
  // the table.
  bool LedModeDesc::*field;
};
constexpr FlagField kFlags[] = {
    {"LedEn", &LedModeDesc::offered},
    {"LedColorTextEn", &LedModeDesc::colourText},
    {"LedBrightTextEn", &LedModeDesc::brightText},
    {"LedBrightSliderEn", &LedModeDesc::brightSlider},
    {"LedBrightEn", &LedModeDesc::brightValue},
    {"LedSpeedTextEn", &LedModeDesc::speedText},
    {"LedSpeedEn", &LedModeDesc::speedValue},
    {"LedSpeedSliderEn", &LedModeDesc::speedSlider},
    {"LedSymmeTextEn", &LedModeDesc::symmetryText},
    {"LedSymmeEn", &LedModeDesc::symmetry},
    {"LedDirtectTextEn", &LedModeDesc::directionText},
};
struct NumberField {
  const char* key;
  int LedModeDesc::*field;
};
constexpr NumberField kMaxima[] = {{"LedSpeedMax", &LedModeDesc::speedMax}, {"LedBrightMax", &LedModeDesc::brightMax}};
// Direction options in option order: backward, positive, two-way, cover.
constexpr const char* kDirectionKeys[] = {"LedBackwardValEn", "LedPositiveValEn", "LedTwowayValEn",
                                          "LedCoverValEn"};

LedModeDesc ModeOf(const Json& mode) {
  LedModeDesc d;
  // This is set before any member is read, so an object with none of the expected members still
  // counts as described.
  d.present = true;
  if (auto it = mode.find("LedName"); it != mode.end() && it->is_string()) d.name = it->get<std::string>();
  if (auto it = mode.find("LedGif"); it != mode.end() && it->is_string()) d.gif = it->get<std::string>();
  for (const FlagField& f : kFlags) d.*f.field = MemberFlag(mode, f.key);
  for (const NumberField& f : kMaxima) d.*f.field = MemberInt(mode, f.key);
  d.colourButton = Flags(mode, "LedColor");
  d.colourCheck = Flags(mode, "LedColorEn");
  // kDirectionKeys holds four names, one per element of direction.
  for (size_t i = 0; i < d.direction.size(); ++i) d.direction[i] = MemberFlag(mode, kDirectionKeys[i]);
  return d;
}

}  // namespace

LedJsonResult LoadLedJson(const std::string& folder, LedModes& modes) {
  modes = LedModes{};
  const std::string path = folder + "/Config/led.json";
  std::string text;
  if (!platform::ReadFile(path, text)) {
    log::Warning("Failed to open led.json (%s)", path.c_str());
    return LedJsonResult::Missing;
  }
  // With exceptions off, a parse fault yields a discarded value instead of throwing.
  const Json doc = Json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    log::Error("Failed to parse JSON: %s is not a JSON object", path.c_str());
    return LedJsonResult::Failed;
  }
  for (const auto& [key, value] : doc.items()) {
    int n = 0;
    try {
      n = StoiStrict(key);
    } catch (const std::exception& e) {
      log::Error("led.json: key \"%s\": %s", key.c_str(), e.what());
      return LedJsonResult::Failed;
    }
    // A mode number outside 0 to 13, or a value that is not an object, is skipped without an
    // error.
    if (n < 0 || n >= kLedModes || !value.is_object()) continue;
    modes[static_cast<size_t>(n)] = ModeOf(value);
  }
  return LedJsonResult::Loaded;
}

}  // namespace pelmora::profile
