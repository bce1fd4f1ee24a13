/*
 * Converts between LightingState and the gateway's lighting JSON. LightingData and
 * LightingDescription build outgoing objects, naming the mode by its string from the mode table
 * and masking colours to 24 bits. ApplyLightingData walks a received object member by member and
 * counts refusals instead of throwing. It applies the mode before brightness and speed, because
 * their upper bounds come from the selected mode's table entry.
 */
#include "net/lighting.h"

#include <algorithm>

#include "log/log.h"

namespace io::src {

namespace log = pelmora::log;

namespace {

// Null for a mode number outside the table, so callers fall back to defaults instead of indexing
// past the vector.
const LedModeInfo* ModeAt(const std::vector<LedModeInfo>& modes, int index) {
  if (index < 0 || index >= static_cast<int>(modes.size())) return nullptr;
  return &modes[static_cast<size_t>(index)];
}

// Empty text when the mode number has no table entry.
std::string ModeName(const std::vector<LedModeInfo>& modes, int index) {
  const LedModeInfo* m = ModeAt(modes, index);
  return m ? m->name : std::string();
}

// A null mode or a table maximum of 0 or less means the default range; e.g. speedMax 0 gives 6.
int SpeedMax(const LedModeInfo* m) { return m && m->speedMax > 0 ? m->speedMax : kDefaultSpeedMax; }
int BrightnessMax(const LedModeInfo* m) {
  return m && m->brightnessMax > 0 ? m->brightnessMax : kDefaultBrightnessMax;
}

void Refuse(const char* key, const Json& value) {
  log::Warning("light value <%s> refused: %s", key, Compact(value).c_str());
}

// A range-checked integer member: kept in [lo, hi] (logged when moved).
bool ClampedInt(const Json& data, const char* key, int lo, int hi, int& out) {
  // Called only after contains(key) was checked, so at() finds the member. Floats and strings are
  // refused, not rounded; e.g. 9 with hi 7 is stored as 7 with a warning.
  const Json& v = data.at(key);
  if (!v.is_number_integer()) {
    Refuse(key, v);
    return false;
  }
  const int64_t raw = v.get<int64_t>();
  const int64_t kept = std::clamp<int64_t>(raw, lo, hi);
  if (kept != raw)
    log::Warning("light value <%s> %lld kept in range as %lld", key, (long long)raw, (long long)kept);
  out = static_cast<int>(kept);
  return true;
}

}  // namespace

Json LightingData(const LightingState& state, const std::vector<LedModeInfo>& modes) {
  Json colors = Json::array();
  Json enables = Json::array();
  for (int i = 0; i < kLightingColours; ++i) {
    // Any alpha byte held by the UI is masked off; e.g. 0xFF00FF00 goes out as 0x00FF00.
    colors.push_back(state.colors[i] & 0xFFFFFFu);
    enables.push_back(state.colorEnabled[i]);
  }
  return Json{{"light_color", colors},
              {"light_color_en", enables},
              {"light_brightness", state.brightness},
              {"light_symmetry", state.symmetry},
              {"light_direction", state.direction},
              {"light_mode_id", ModeName(modes, state.mode)},
              {"light_speed", state.speed}};
}

Json LightingDescription(const LightingState& state, const std::vector<LedModeInfo>& modes) {
  Json detail = Json::array();
  // There are at least kLightingModes entries, so positions 0 to 13 are present, and more if the
  // table is longer.
  const size_t count = std::max<size_t>(modes.size(), kLightingModes);
  for (size_t i = 0; i < count; ++i) {
    // Mode 13 is the off state: it has nothing a client could set.
    if (i == 13 || i >= modes.size()) {
      // Positions past the table are null placeholders too, so each array index stays equal to its
      // mode number.
      detail.push_back(nullptr);
      continue;
    }
    const LedModeInfo& m = modes[i];
    Json colors = Json::array(), enables = Json::array(), caps = Json::array(), dirs = Json::array();
    for (int c = 0; c < kLightingColours; ++c) {
      colors.push_back(state.colors[c] & 0xFFFFFFu);
      enables.push_back(state.colorEnabled[c]);
      caps.push_back(m.colorCaps[c]);
    }
    // led_direction_mode_en is true when the mode allows at least one of its four directions.
    bool anyDirection = false;
    for (bool d : m.directionEn) {
      dirs.push_back(d);
      anyDirection = anyDirection || d;
    }
    // Colours, enables, speed and brightness come from the current state in every entry; only the
    // capabilities differ per mode.
    detail.push_back(Json{{"led_mode_id", m.name},
                          {"led_mode_en", m.available},
                          {"led_speed", state.speed},
                          {"led_brightness", state.brightness},
                          {"led_direction", state.direction},
                          {"led_speed_mode_en", m.speedEn},
                          {"led_brightness_mode_en", m.brightnessEn},
                          {"led_symmetry_mode_en", m.symmetryEn},
                          {"led_color", colors},
                          {"led_color_en", enables},
                          {"led_color_mode_en", caps},
                          {"led_direction_en", dirs},
                          {"led_direction_mode_en", anyDirection},
                          {"led_symmetry", state.symmetry}});
  }
  return Json{{"led", {{"led_select_id", ModeName(modes, state.mode)}, {"led_detail", detail}}}};
}

int ApplyLightingData(const Json& data, const std::vector<LedModeInfo>& modes, LightingState& state) {
  int refused = 0;
  // A non-object counts as one refusal and changes nothing.
  if (!data.is_object()) {
    Refuse("data", data);
    return 1;
  }
  // The mode first: brightness and speed ranges depend on it.
  if (data.contains("light_mode_id")) {
    const Json& v = data["light_mode_id"];
    bool found = false;
    if (v.is_string()) {
      const std::string name = v.get<std::string>();
      // An empty name never matches, so a table entry with an empty name cannot be selected.
      for (size_t i = 0; i < modes.size() && !name.empty(); ++i) {
        if (modes[i].name == name) {
          state.mode = static_cast<int>(i);
          found = true;
          break;
        }
      }
    }
    // An unknown name leaves state.mode as it was, so the ranges below use the old mode.
    if (!found) {
      Refuse("light_mode_id", v);
      ++refused;
    }
  }
  if (data.contains("light_color")) {
    const Json& v = data["light_color"];
    if (!v.is_array()) {
      Refuse("light_color", v);
      ++refused;
    } else {
      // Entries past the seventh are ignored; a bad entry skips only its own slot, so [1,"x",3]
      // updates slots 0 and 2.
      for (size_t i = 0; i < v.size() && i < kLightingColours; ++i) {
        const Json& c = v[i];
        // The accepted range is 0 to 0xFFFFFFFF, so a value carrying an alpha byte passes here and
        // loses that byte below.
        if (!c.is_number_integer() || c.get<int64_t>() < 0 || c.get<int64_t>() > 0xFFFFFFFFll) {
          Refuse("light_color", c);
          ++refused;
          continue;
        }
        // Phones send 0xRRGGBB; an alpha byte is dropped, the UI's own is kept.
        state.colors[i] =
            (state.colors[i] & 0xFF000000u) | (static_cast<uint32_t>(c.get<int64_t>()) & 0xFFFFFFu);
      }
      if (v.size() > kLightingColours)
        log::Warning("light value <light_color> has %zu entries, 7 used", v.size());
    }
  }
  if (data.contains("light_color_en")) {
    const Json& v = data["light_color_en"];
    if (!v.is_array()) {
      Refuse("light_color_en", v);
      ++refused;
    } else {
      for (size_t i = 0; i < v.size() && i < kLightingColours; ++i) {
        const Json& e = v[i];
        // A boolean or an integer is accepted: 0 is off and any other integer is on.
        if (e.is_boolean())
          state.colorEnabled[i] = e.get<bool>();
        else if (e.is_number_integer())
          state.colorEnabled[i] = e.get<int64_t>() != 0;
        else {
          Refuse("light_color_en", e);
          ++refused;
        }
      }
      if (v.size() > kLightingColours)
        log::Warning("light value <light_color_en> has %zu entries, 7 used", v.size());
    }
  }
  // Looked up after the mode change above, so a message that switches mode and sets brightness is
  // ranged by the new mode.
  const LedModeInfo* mode = ModeAt(modes, state.mode);
  // Brightness and speed start at 1; direction may be 0.
  if (data.contains("light_brightness") &&
      !ClampedInt(data, "light_brightness", 1, BrightnessMax(mode), state.brightness))
    ++refused;
  if (data.contains("light_speed") && !ClampedInt(data, "light_speed", 1, SpeedMax(mode), state.speed))
    ++refused;
  if (data.contains("light_direction") &&
      !ClampedInt(data, "light_direction", 0, kDirectionMax, state.direction))
    ++refused;
  if (data.contains("light_symmetry")) {
    const Json& v = data["light_symmetry"];
    // Any number counts, so 0.5 sets symmetry on.
    if (v.is_boolean())
      state.symmetry = v.get<bool>();
    else if (v.is_number())
      state.symmetry = v.get<double>() != 0;
    else {
      Refuse("light_symmetry", v);
      ++refused;
    }
  }
  // The state is changed in place even when some members are refused; the count tells the caller
  // whether any were.
  return refused;
}

}  // namespace io::src
