/*
 * Builds the device::ApplySettings for the apply side from a stored MouseConfig. It copies the
 * button bindings of every profile, the DPI levels, the LED values and the rate, and resolves the
 * macro record each binding plays from the MacroSources. ResolveKeyMacro picks the source by the
 * binding's code, and ToApplySettings calls it once per bound button and profile. Every record
 * handed out is a fresh copy, so the settings never point into the lists they came from.
 */
#include "profile/apply_settings.h"

#include "device/assignment_code.h"

namespace pelmora::profile {
namespace {

std::shared_ptr<const macro::MacroRecord> Copy(const macro::MacroRecord& record) {
  return std::make_shared<const macro::MacroRecord>(record);
}

// Returns null for an absent list or an index outside it, so a stale position or a shortened list
// plays nothing.
std::shared_ptr<const macro::MacroRecord> ListEntry(const macro::MacroList* list, int index) {
  if (!list || index < 0 || index >= static_cast<int>(list->entries().size())) return nullptr;
  return Copy(list->entries()[index].record);
}

}  // namespace

std::shared_ptr<const macro::MacroRecord> ResolveKeyMacro(const KeyBinding& binding, int profile, int slot,
                                                          const MacroSources& sources) {
  const int v = binding.keyValue;
  if (v == device::kCodeMacro) {
    if (!sources.library) return nullptr;
    auto record = sources.library->FindRecord(binding.grpGuid, binding.macGuid);
    return record ? Copy(*record) : nullptr;
  }
  if (v == 8 || v == device::kCodeCustomMacro) return ListEntry(sources.custom, 0);  // 8 is kept as 60
  if (v == device::kCodeCombination) {
    if (!sources.combos) return nullptr;
    const macro::MacroEntry* entry = sources.combos->At(profile, slot);
    return entry ? Copy(entry->record) : nullptr;
  }
  // This is checked before the shortcut test because gun codes are at least 40 too. For example,
  // code kCodeGunBase + 2 whose identifier is not in the list gives gun entry 2.
  if (v >= device::kCodeGunBase) {
    // The entry the popup stored by identifier; its position as a fallback.
    if (!sources.guns) return nullptr;
    int index = sources.guns->Find(binding.macGuid);
    return ListEntry(sources.guns, index >= 0 ? index : v - device::kCodeGunBase);
  }
  // Codes from 40 up that no earlier test took index the shortcut list from 0, so code 43 gives
  // entry 3.
  if (v >= 40) return ListEntry(sources.shortcuts, v - 40);
  return nullptr;
}

device::ApplySettings ToApplySettings(const MouseConfig& config, const device::DeviceFeature& feature,
                                      const MacroSources& sources, bool useRandomDelay) {
  device::ApplySettings s;
  s.curProfile = config.curporfile;
  for (int j = 0; j < device::kMappedButtons; ++j) s.keyMap[j] = feature.KeyMap[j];
  for (int p = 0; p < kProfileCount; ++p) {
    for (int j = 0; j < device::kPageButtons; ++j) {
      auto it = config.profiles[p].find(ButtonName(j));
      // A button with no binding in this profile keeps a default KeySetting.
      if (it == config.profiles[p].end()) continue;
      const KeyBinding& b = it->second;
      device::KeySetting& key = s.keys[p][j];
      key.keyValue = b.keyValue;
      key.leftValEn = b.LeftValEn;
      key.macCorIndex = b.MacCorIndex;
      key.grpGuid = b.grpGuid;
      key.macGuid = b.macGuid;
      // Buttons past the key map get slot 0, which the combination lookup never matches because it
      // accepts slots from 1 only.
      const int slot = j < device::kMappedButtons ? feature.KeyMap[j] : 0;
      key.macro = ResolveKeyMacro(b, p, slot, sources);
    }
  }
  s.curDpi = config.cruseldpi;
  s.rateUsb = config.rateusbvalue;
  s.fireValue = config.firevalue;
  for (int i = 0; i < kDpiLevels; ++i) {
    s.dpi[i].enabled = config.dpiLevels[i].enabled;
    s.dpi[i].gearText = std::to_string(config.dpiLevels[i].gear);
    s.dpi[i].colour = config.dpiLevels[i].colour;
  }
  s.ledMode = config.curselmode;
  s.brightness = config.brightnessvalue;
  s.speed = config.frequencyvalue;
  s.symmetry = config.issysmetry;
  s.direction = config.directionsel;
  s.ledForCfg = config.BLedForCfgEn;
  for (int i = 0; i < kLedSlots; ++i) {
    s.ledColours[i].enabled = config.ledColors[i].enabled;
    s.ledColours[i].colour = config.ledColors[i].colour;
  }
  s.useRandomDelay = useRandomDelay;
  return s;
}

}  // namespace pelmora::profile
