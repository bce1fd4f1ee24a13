/*
 * Works out the text a button binding shows, reverts bindings whose macro has gone, and turns
 * popup selections into bindings through KeyAssigner. KeyAssigner holds references to the loaded
 * config, name table, device feature, gun list and combination store, plus an optional library
 * pointer, and always edits the current profile's binding for a button. Assign builds the new
 * binding on a copy and, only after its checks pass, adjusts library bind counters and copies
 * fields back. ToggleLeftMacro and SelectGunColour both end by calling Assign.
 */
#include "profile/key_assign.h"

#include <cstring>

#include "device/capability.h"
#include "log/log.h"
#include "macro/guid.h"
#include "macro/macro_library.h"
#include "macro/macro_list.h"
#include "macro/text.h"
#include "profile/combo_macros.h"
#include "profile/key_names.h"
#include "profile/mouse_config.h"

namespace pelmora::profile {

namespace {

// Codes whose binding names a macro record by GUID. Other codes at or above
// 50 (60, the custom macro, among them) are list functions named by the
// table; treating them as macros would revert them at every reload.
bool RefersToMacro(int code) {
  return code == kCodeMacro || code == kCodeCombination || code >= kCodeGunBase;
}

std::string MacroText(const std::u16string& name, int leftValEn) {
  return (leftValEn == 1 ? "C:" : "M:") + macro::Utf16ToUtf8(name);
}

// The number after a fixed-length option prefix, or -1.
int OptionNumber(const std::string& name, const char* prefix) {
  const size_t n = std::strlen(prefix);
  // Exactly the prefix followed by one to three digits: "opt_leftmaccor12" gives 12, while
  // "opt_leftmaccor", "opt_leftmaccor1234" and "opt_leftmaccorx" give -1.
  if (name.size() <= n || name.compare(0, n, prefix) != 0 || name.size() > n + 3) return -1;
  int v = 0;
  for (size_t i = n; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return -1;
    v = v * 10 + (name[i] - '0');
  }
  return v;
}

}  // namespace

std::string ResolveText(const KeyBinding& b, int profile, const MacroSources& sources,
                        const KeyNameTable& names) {
  if (!RefersToMacro(b.keyValue)) return names.DisplayName(b.keyValue);
  // The library, then the gun list, then the profile's combinations are searched, each skipped
  // when null; the first match wins whatever the exact macro code is.
  if (sources.library) {
    if (auto found = sources.library->FindMacro(b.grpGuid, b.macGuid)) {
      const auto& entry = sources.library->groups()[found->first].macros[found->second];
      return MacroText(entry.name, b.LeftValEn);
    }
  }
  if (sources.guns && !b.macGuid.empty()) {
    int i = sources.guns->Find(b.macGuid);
    if (i >= 0) return "C:" + macro::Utf16ToUtf8(sources.guns->entries()[i].name);
  }
  // Only this profile's combination list is searched, so a GUID stored under another profile
  // resolves to kMacroNull.
  if (sources.combos && !b.macGuid.empty() && profile >= 0 && profile < kProfileCount) {
    for (const macro::MacroEntry& e : sources.combos->List(profile))
      if (e.guid == b.macGuid) {
        std::string quoted = "'";
        quoted += macro::Utf16ToUtf8(e.name);
        quoted += "'";
        return quoted;
      }
  }
  return kMacroNull;
}

int FixDanglingMacros(MouseConfig& config, const MacroSources& sources, const KeyNameTable& names) {
  int reverted = 0;
  for (int p = 0; p < kProfileCount; ++p) {
    for (auto& [button, b] : config.profiles[p]) {
      // Codes below the macro range keep their stored text; every code in the range, list
      // functions included, has its text re-resolved.
      if (b.keyValue < kFirstMacroCode) continue;
      b.text = ResolveText(b, p, sources, names);
      if (b.text != kMacroNull) continue;
      // A list that is not at hand (or failed to load) says nothing about
      // its macros: such bindings are kept rather than lost.
      const bool known = b.keyValue == kCodeMacro         ? sources.library != nullptr
                         : b.keyValue == kCodeCombination ? sources.combos != nullptr
                                                          : sources.guns != nullptr;
      if (!known) continue;
      log::Info("%s of profile %d lost its macro; back to code %d", button.c_str(), p + 1, b.defaultValue);
      b.keyValue = b.defaultValue;
      b.text = names.DisplayName(b.defaultValue);
      b.grpGuid.clear();
      b.macGuid.clear();
      ++reverted;
    }
  }
  return reverted;
}

GunFields ReadGunFields(const macro::MacroRecord& r) {
  // The edit values sit at fixed places in the record: the amplitude is extVal[1][1] and the delay
  // is macDly[1].
  return GunFields{r.rptType, r.macRpt, r.extVal[1][1], r.macDly[1]};
}

void WriteGunFields(macro::MacroRecord& r, const GunFields& f) {
  r.rptType = f.rptType;
  // In fire mode macRpt is left as it was, so switching back to cycle mode without a new count
  // keeps the earlier repeat count.
  if (f.rptType == macro::kCycleTimes) r.macRpt = f.macRpt;
  r.extVal[1][1] = f.amplitude;
  r.macDly[1] = f.delay;
}

KeyAssigner::KeyAssigner(MouseConfig& config, const KeyNameTable& names, const device::DeviceFeature& feature,
                         macro::MacroLibrary* library, macro::MacroList& guns, ComboMacros& combos)
    : config_(config), names_(names), feature_(feature), library_(library), guns_(guns), combos_(combos) {}

KeyBinding* KeyAssigner::Binding(int button) {
  KeyProfile* profile = config_.CurrentProfile();
  if (!profile) return nullptr;
  auto it = profile->find(ButtonName(button));
  return it == profile->end() ? nullptr : &it->second;
}

int KeyAssigner::SlotOf(int button) const {
  // An out-of-range button and a KeyMap value outside 1..kMaxSlot both give 0, which HasDeviceSlot
  // and Assign read as having no device slot.
  if (button < 0 || button >= device::kCapabilityButtons) return 0;
  const int slot = feature_.KeyMap[button];
  return slot >= 1 && slot <= ComboMacros::kMaxSlot ? slot : 0;
}

PopupView KeyAssigner::Open(int button) const {
  PopupView view;
  const KeyProfile* profile = config_.CurrentProfile();
  if (!profile) return view;
  auto it = profile->find(ButtonName(button));
  if (it == profile->end()) return view;
  const KeyBinding& b = it->second;
  view.tab = TabIndexForCode(b.keyValue);
  // Only plain codes get a list and an item; macro-range codes leave both empty.
  if (b.keyValue < kFirstMacroCode) {
    view.list = ListForCode(b.keyValue);
    view.item = names_.ItemName(b.keyValue);
  }
  if (b.keyValue == kCodeMacro && library_) view.macro = library_->FindMacro(b.grpGuid, b.macGuid);
  // An empty or unmatched GUID falls back to entry 0, so a non-empty gun list always opens on some
  // entry.
  if (b.keyValue >= kCodeGunBase && !guns_.entries().empty()) {
    int i = b.macGuid.empty() ? -1 : guns_.Find(b.macGuid);
    view.gunIndex = i < 0 ? 0 : i;
    view.gun = ReadGunFields(guns_.entries()[view.gunIndex].record);
    view.gunColour = b.MacCorIndex;
  }
  return view;
}

bool KeyAssigner::Assign(int button, const Selection& sel) {
  KeyBinding* b = Binding(button);
  if (!b) return false;
  // With the work done on a copy, every failing branch returns false before the stored binding
  // changes; the GUIDs are cleared so plain functions carry none.
  KeyBinding next = *b;
  next.grpGuid.clear();
  next.macGuid.clear();

  switch (sel.category) {
    case Category::Mouse:
    case Category::ShortCut:
    case Category::Media:
    case Category::DPI:
    case Category::Mode:
    case Category::Led: {
      auto code = CodeFromItemName(sel.category, sel.itemName, sel.codeRule);
      if (!code) return false;
      next.keyValue = *code;
      next.text = names_.DisplayName(*code);
      break;
    }
    case Category::Macro: {
      if (!library_ || sel.group < 0 || sel.macro < 0 ||
          static_cast<size_t>(sel.group) >= library_->groups().size() ||
          static_cast<size_t>(sel.macro) >= library_->groups()[sel.group].macros.size())
        return false;
      const macro::MacroGroup& g = library_->groups()[sel.group];
      const macro::MacroEntry& m = g.macros[sel.macro];
      // plainMacro switches the left-button option off before the text is built, so the prefix
      // comes out "M:".
      if (sel.plainMacro) next.LeftValEn = 0;
      next.keyValue = kCodeMacro;
      next.text = MacroText(m.name, next.LeftValEn);
      next.grpGuid = g.guid;
      next.macGuid = m.guid;
      break;
    }
    case Category::Keyboard: {
      const int slot = SlotOf(button);
      if (slot == 0) return false;  // the button drives no device key: nowhere to keep it
      const int profile = config_.curporfile;
      const std::string text = recorder_.Text();
      // A fresh, non-empty chord is stored under a new GUID at this profile and slot, replacing
      // the slot's record. Once taken, the same chord reuses the stored record instead of creating
      // another.
      if (recorder_.IsNew() && !text.empty()) {
        macro::MacroEntry entry;
        entry.guid = macro::NewGuid();
        if (entry.guid.empty()) return false;
        entry.name = macro::Utf8ToUtf16(text);
        entry.record = recorder_.BuildRecord();
        combos_.Set(profile, slot, std::move(entry));
        recorder_.MarkTaken();
      }
      const macro::MacroEntry* combo = combos_.At(profile, slot);
      if (!combo) return false;
      next.keyValue = kCodeCombination;
      next.macGuid = combo->guid;
      // The current chord's text is preferred and the stored name is the fallback, giving e.g.
      // "'Ctrl+Shift+A'".
      next.text = "'" + (text.empty() ? macro::Utf16ToUtf8(combo->name) : text) + "'";
      break;
    }
    case Category::Gun: {
      if (sel.gunIndex < 0 || static_cast<size_t>(sel.gunIndex) >= guns_.entries().size()) return false;
      macro::MacroEntry& gun = guns_.entries()[sel.gunIndex];
      // The edit values are written into the shared gun entry, not the binding; the code carries
      // the index, so entry 2 gives kCodeGunBase + 2.
      WriteGunFields(gun.record, sel.gun);
      next.keyValue = kCodeGunBase + sel.gunIndex;
      next.text = "C:" + macro::Utf16ToUtf8(gun.name);
      next.macGuid = gun.guid;
      break;
    }
  }

  // Bind counters follow the macro the button refers to; the same macro
  // again changes nothing.
  const bool hadMacro = b->keyValue == kCodeMacro;
  const bool hasMacro = next.keyValue == kCodeMacro;
  // Moving from macro A to macro B takes one from A and adds one to B, re-choosing A changes
  // nothing, and moving between plain codes touches no counter.
  const bool sameMacro = hadMacro && hasMacro && b->grpGuid == next.grpGuid && b->macGuid == next.macGuid;
  if (library_ && !sameMacro) {
    if (hadMacro) library_->AdjustBindCount(b->grpGuid, b->macGuid, -1);
    if (hasMacro) library_->AdjustBindCount(next.grpGuid, next.macGuid, +1);
  }
  // Only these five fields are copied back, so MacCorIndex, defaultValue and the binding's other
  // fields are kept.
  b->keyValue = next.keyValue;
  b->LeftValEn = next.LeftValEn;
  b->text = next.text;
  b->grpGuid = next.grpGuid;
  b->macGuid = next.macGuid;
  return true;
}

LeftSwitchResult KeyAssigner::ToggleLeftMacro(int button, const Selection& sel, bool useRandomDelay) {
  KeyBinding* b = Binding(button);
  LeftSwitchResult result;
  if (!b) return result;
  const bool selected = library_ && sel.category == Category::Macro && sel.group >= 0 && sel.macro >= 0 &&
                        static_cast<size_t>(sel.group) < library_->groups().size() &&
                        static_cast<size_t>(sel.macro) < library_->groups()[sel.group].macros.size();
  // Without a valid library selection the switch is forced off, and the binding is not reassigned.
  if (!selected) {
    b->LeftValEn = 0;
    return result;
  }
  b->LeftValEn = b->LeftValEn == 1 ? 0 : 1;
  result.on = b->LeftValEn == 1;
  const auto& record = library_->groups()[sel.group].macros[sel.macro].record;
  result.showRandomDelayTip = result.on && (useRandomDelay || record.rptType == macro::kClickUntilRelease);
  // Re-assigning rebuilds the text with the flipped switch, so it shows "C:" or "M:", unless
  // plainMacro forces the switch back off.
  Assign(button, sel);
  return result;
}

bool KeyAssigner::SelectLeftColour(int button, const std::string& optionName) {
  KeyBinding* b = Binding(button);
  const int n = OptionNumber(optionName, "opt_leftmaccor");  // 14 characters
  if (!b || n < 0) return false;
  // Any index from 0 to 999 that OptionNumber yields is stored as given.
  b->MacCorIndex = n;
  return true;
}

bool KeyAssigner::SelectGunColour(int button, const std::string& optionName, const Selection& sel) {
  KeyBinding* b = Binding(button);
  const int n = OptionNumber(optionName, "opt_gunmaccor");  // 13 characters
  if (!b || n < 0) return false;
  b->MacCorIndex = n;
  Selection gun = sel;
  gun.category = Category::Gun;
  // Forcing the gun category re-applies the selection's gun entry and its edit values together
  // with the new colour index.
  return Assign(button, gun);
}

bool KeyAssigner::LeftColourOptionsShown(const KeyBinding& binding, int BLedForCfgEn) {
  // Any LeftValEn other than 1 hides the options, and so does a BLedForCfgEn of exactly 1.
  return binding.LeftValEn == 1 && BLedForCfgEn != 1;
}

}  // namespace pelmora::profile
