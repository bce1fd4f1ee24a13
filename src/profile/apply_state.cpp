/*
 * Builds the device::ApplyState for the mouse. It fills in the capability data from the
 * DeviceFeature, places every profile's bindings on device slots through the key map, and turns
 * the DPI, polling and LED values into the device's codes. ResolveKeyMacro chooses the macro
 * record a binding plays by its code and returns a fresh copy. ToApplyState calls it once per
 * mapped button and profile, so the state holds its records apart from the sources.
 */
#include "profile/apply_state.h"

#include "device/assignment_code.h"

namespace pelmora::profile {
namespace {

std::shared_ptr<const macro::MacroRecord> Copy(const macro::MacroRecord& record) {
  return std::make_shared<const macro::MacroRecord>(record);
}

// Returns null when the list is absent or the index falls outside it, so a stale position plays
// nothing.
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
  if (v == device::code::kFire || v == device::kCodeCustomMacro) return ListEntry(sources.custom, 0);
  if (v == device::kCodeCombination) {
    if (!sources.combos) return nullptr;
    const macro::MacroEntry* entry = sources.combos->At(profile, slot);
    return entry ? Copy(entry->record) : nullptr;
  }
  // This is tested before the shortcut range because gun codes reach that range too. The entry
  // found by macGuid wins; only when it is gone does the code's offset from kCodeGunBase pick the
  // entry.
  if (v >= device::kCodeGunBase) {
    // The entry the popup stored by identifier; its position as a fallback.
    if (!sources.guns) return nullptr;
    int index = sources.guns->Find(binding.macGuid);
    return ListEntry(sources.guns, index >= 0 ? index : v - device::kCodeGunBase);
  }
  if (v >= device::code::kFirstShortcut)
    return ListEntry(sources.shortcuts, v - device::code::kFirstShortcut);
  return nullptr;
}

device::ApplyState ToApplyState(const MouseConfig& config, const device::DeviceFeature& feature,
                                const MacroSources& sources, bool useRandomDelay) {
  device::ApplyState s;
  device::PutCapability(feature, s);
  s.curProfile = config.curporfile;
  for (int j = 0; j < device::kMappedButtons; ++j) {
    // Key map values are device slots counted from 1, so a value of 3 fills slots[p][2].
    const int slot = feature.KeyMap[j];
    if (slot < 1 || slot > device::kDeviceSlots) continue;  // the button drives no device key
    for (int p = 0; p < kProfileCount; ++p) {
      device::SlotState& target = s.slots[p][slot - 1];
      // When two buttons map to the same slot, the later button's binding is left in it, or
      // nothing if that button has none.
      target = {};  // a button without a binding clears its slot
      auto it = config.profiles[p].find(ButtonName(j));
      if (it == config.profiles[p].end()) continue;
      const KeyBinding& b = it->second;
      target.keyValue = b.keyValue;
      target.leftValEn = b.LeftValEn;
      target.macCorIndex = b.MacCorIndex;
      target.grpGuid = b.grpGuid;
      target.macGuid = b.macGuid;
      // Combination records are looked up by profile and device slot, the same slot the button was
      // placed on.
      target.macro = ResolveKeyMacro(b, p, slot, sources);
    }
  }
  s.curDpi = config.cruseldpi;
  s.pollingCode = device::PollingCode(config.rateusbvalue);
  s.fireValue = config.firevalue;
  for (int i = 0; i < kDpiLevels; ++i) {
    // The stored flags are integers, and any non-zero value counts as enabled.
    s.dpi[i].enabled = config.dpiLevels[i].enabled != 0;
    s.dpi[i].gear = config.dpiLevels[i].gear;
    s.dpi[i].colour = device::ColourNibbles(config.dpiLevels[i].colour);
  }
  s.ledMode = config.curselmode;
  s.ledBrightnessCode = device::LedBrightnessCode(config.brightnessvalue);
  s.ledSpeedCode = device::LedSpeedCode(config.frequencyvalue);
  s.symmetry = config.issysmetry;
  s.direction = config.directionsel;
  s.ledForCfg = config.BLedForCfgEn != 0;
  for (int i = 0; i < kLedSlots; ++i) {
    s.ledColours[i].enabled = config.ledColors[i].enabled != 0;
    s.ledColours[i].colour = device::ColourNibbles(config.ledColors[i].colour);
  }
  s.randomNum = config.randomNum;
  s.useRandomDelay = useRandomDelay;
  return s;
}

}  // namespace pelmora::profile
