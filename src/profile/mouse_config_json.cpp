// The in-memory profile and its JSON document, field by field.
#include <string>

#include "profile/mouse_config.h"

namespace pelmora::profile {

namespace {

// Prefixes for the per-level members. The level or slot number is appended, giving
// "ctrl_MouseAdv_Dpi0" through "ctrl_MouseAdv_Dpi5" and "ctrl_MouseLed_Col0" through
// "ctrl_MouseLed_Col6".
const char* const kDpiKey = "ctrl_MouseAdv_Dpi";
const char* const kLedKey = "ctrl_MouseLed_Col";

}  // namespace

MouseConfig::MouseConfig() {
  // Right after construction, each of the four profiles holds an entry for every one of the 13
  // buttons, each with default values.
  for (int b = 0; b < kButtonCount; ++b) keyTemplate[ButtonName(b)] = KeyBinding{};
  profiles.fill(keyTemplate);
}

KeyProfile* MouseConfig::CurrentProfile() {
  // A curporfile out of range, for example -1 or 4, gives null, so callers must check the result.
  return curporfile >= 0 && curporfile < kProfileCount ? &profiles[curporfile] : nullptr;
}

const KeyProfile* MouseConfig::CurrentProfile() const {
  return curporfile >= 0 && curporfile < kProfileCount ? &profiles[curporfile] : nullptr;
}

Json MouseConfig::ToJson() const {
  Json mousekey = Json::object();
  Json leftMac = Json::object();
  Json macro = Json::object();
  // Button names come from the first profile only, so a button that appears only in another
  // profile is not written.
  for (const auto& [button, unused] : profiles[0]) {
    Json keys = Json::array(), leftEn = Json::array(), corIndex = Json::array(), guids = Json::array();
    for (const KeyProfile& profile : profiles) {
      auto it = profile.find(button);
      // A button missing from a later profile is written with default values, so every per-button
      // array has exactly four elements.
      const KeyBinding b = it != profile.end() ? it->second : KeyBinding{};
      keys.push_back(b.keyValue);
      leftEn.push_back(b.LeftValEn);
      corIndex.push_back(b.MacCorIndex);
      guids.push_back(Json{{"grpGuid", b.grpGuid}, {"macGuid", b.macGuid}});
    }
    mousekey[button] = std::move(keys);
    leftMac[button] = Json{{"LeftValEn", std::move(leftEn)}, {"MacCorIndex", std::move(corIndex)}};
    macro[button] = std::move(guids);
  }

  Json adv = {{"cruseldpi", cruseldpi}, {"firevalue", firevalue}, {"rateusbvalue", rateusbvalue}};
  for (int n = 0; n < kDpiLevels; ++n) {
    const DpiLevel& d = dpiLevels[n];
    adv[kDpiKey + std::to_string(n)] = Json::array({d.enabled, d.gear, d.colour});
  }

  Json led = {{"curselmode", curselmode},         {"brightnessvalue", brightnessvalue},
              {"frequencyvalue", frequencyvalue}, {"issysmetry", issysmetry},
              {"directionsel", directionsel},     {"BLedForCfgEn", BLedForCfgEn}};
  // For example, a file loaded with "soundwave" keeps that section on save even when the skin does
  // not offer sound-wave lighting.
  if (soundWaveOffered || soundWaveLoaded)
    led["soundwave"] = {
        {"curTabType", curTabType}, {"curStartFlag", curStartFlag}, {"curSoundMode", curSoundMode}};
  for (int n = 0; n < kLedSlots; ++n) {
    const LedColorSlot& c = ledColors[n];
    led[kLedKey + std::to_string(n)] = Json::array({c.enabled, c.colour});
  }

  Json main = {{"ver", ver}, {"curporfile", curporfile}, {"random", static_cast<uint32_t>(randomNum)}};

  return Json{{"mouseconfig",
               {{"mousekey", std::move(mousekey)},
                {"mousekeyLeftMac", std::move(leftMac)},
                {"mousekeyMacro", std::move(macro)},
                {"mouseadv", std::move(adv)},
                {"mouseled", std::move(led)},
                {"mousemain", std::move(main)}}}};
}

void MouseConfig::FromJson(const Json& document) {
  // Only the key layout is reset here. BLedForCfgEn, the sound-wave values, soundWaveLoaded and
  // randomNum keep their previous values when the document lacks them.
  keyTemplate.clear();
  for (int b = 0; b < kButtonCount; ++b) keyTemplate[ButtonName(b)] = KeyBinding{};
  profiles.fill(keyTemplate);

  const Json& root = document.at("mouseconfig");

  // Per-button members: unknown buttons are dropped, array elements past the
  // fourth profile ignored, missing elements leave the default.
  auto forEachProfile = [&](const Json& arrayValue, auto&& apply) {
    if (!arrayValue.is_array())
      throw Json::type_error::create(302, std::string("type must be array, but is ") + arrayValue.type_name(),
                                     &arrayValue);
    // For example, [5, 6] sets profiles 0 and 1 and leaves 2 and 3 at their defaults, while [1, 2,
    // 3, 4, 5] ignores the 5.
    for (size_t e = 0; e < arrayValue.size() && e < kProfileCount; ++e) apply(e, arrayValue[e]);
  };
  // Returns null for a name that is not one of the 13 buttons, so that button's values are
  // dropped.
  auto bindingOf = [&](size_t profile, const std::string& button) -> KeyBinding* {
    auto it = profiles[profile].find(button);
    return it == profiles[profile].end() ? nullptr : &it->second;
  };

  for (const auto& item : root.at("mousekey").items()) {
    const std::string button = item.key();
    const Json& values = item.value();
    forEachProfile(values, [&](size_t e, const Json& v) {
      if (KeyBinding* b = bindingOf(e, button)) b->keyValue = NarrowNumber<int32_t>(v);
    });
  }
  for (const auto& item : root.at("mousekeyLeftMac").items()) {
    const std::string button = item.key();
    const Json& values = item.value();
    // Both LeftValEn and MacCorIndex must be present for every button listed, or at() throws.
    forEachProfile(values.at("LeftValEn"), [&](size_t e, const Json& v) {
      if (KeyBinding* b = bindingOf(e, button)) b->LeftValEn = NarrowNumber<int32_t>(v);
    });
    forEachProfile(values.at("MacCorIndex"), [&](size_t e, const Json& v) {
      if (KeyBinding* b = bindingOf(e, button)) b->MacCorIndex = NarrowNumber<int32_t>(v);
    });
  }
  for (const auto& item : root.at("mousekeyMacro").items()) {
    const std::string button = item.key();
    const Json& values = item.value();
    forEachProfile(values, [&](size_t e, const Json& v) {
      // Both strings are read before the button lookup, so a malformed entry throws even for an
      // unknown button.
      std::string grp = ReadString(v.at("grpGuid"));
      std::string mac = ReadString(v.at("macGuid"));
      if (KeyBinding* b = bindingOf(e, button)) {
        b->grpGuid = std::move(grp);
        b->macGuid = std::move(mac);
      }
    });
  }

  const Json& adv = root.at("mouseadv");
  // From here on, each member read with at() is required. The first one missing throws, and fields
  // read after it keep their previous values.
  cruseldpi = NarrowNumber<int32_t>(adv.at("cruseldpi"));
  firevalue = NarrowNumber<int32_t>(adv.at("firevalue"));
  rateusbvalue = NarrowNumber<int32_t>(adv.at("rateusbvalue"));
  for (int n = 0; n < kDpiLevels; ++n) {
    const Json& a = adv.at(kDpiKey + std::to_string(n));
    DpiLevel d;
    d.enabled = NarrowNumber<int32_t>(a.at(0));
    d.gear = NarrowNumber<int32_t>(a.at(1));
    d.colour = NarrowNumber<uint32_t>(a.at(2));
    dpiLevels[n] = d;
  }

  const Json& led = root.at("mouseled");
  for (int n = 0; n < kLedSlots; ++n) {
    const Json& a = led.at(kLedKey + std::to_string(n));
    LedColorSlot c;
    c.enabled = NarrowNumber<int32_t>(a.at(0));
    c.colour = NarrowNumber<uint32_t>(a.at(1));
    ledColors[n] = c;
  }
  brightnessvalue = NarrowNumber<int32_t>(led.at("brightnessvalue"));
  curselmode = NarrowNumber<int32_t>(led.at("curselmode"));
  directionsel = NarrowNumber<int32_t>(led.at("directionsel"));
  frequencyvalue = NarrowNumber<int32_t>(led.at("frequencyvalue"));
  issysmetry = ReadBool(led.at("issysmetry"));
  // BLedForCfgEn is optional. When absent, it keeps its previous value.
  if (led.contains("BLedForCfgEn")) BLedForCfgEn = NarrowNumber<int32_t>(led.at("BLedForCfgEn"));
  if (led.contains("soundwave")) {
    const Json& wave = led.at("soundwave");
    curTabType = ReadBool(wave.at("curTabType"));
    curStartFlag = ReadBool(wave.at("curStartFlag"));
    curSoundMode = NarrowNumber<int32_t>(wave.at("curSoundMode"));
    // Set only when the section was read completely, because any missing member above throws
    // first.
    soundWaveLoaded = true;
  }

  const Json& main = root.at("mousemain");
  ver = NarrowNumber<int32_t>(main.at("ver"));
  curporfile = NarrowNumber<int32_t>(main.at("curporfile"));
  // A file without "random" leaves the current stamp in place.
  if (main.contains("random")) randomNum = NarrowNumber<uint16_t>(main.at("random"));
}

}  // namespace pelmora::profile
