#pragma once
// The macro stores a profile's buttons refer to. One type for the key popup
// (texts, dangling macros) and the apply (what each key plays).

namespace pelmora::macro {
class MacroLibrary;
class MacroList;
}  // namespace pelmora::macro

namespace pelmora::profile {

class ComboMacros;

// Any may be null: nothing is found there (a list not loaded).
struct MacroSources {
  const macro::MacroLibrary* library = nullptr;
  const macro::MacroList* shortcuts = nullptr;  // ShortCutMac.json: codes 40-149
  const macro::MacroList* custom = nullptr;     // CustomMac.json: code 60
  const macro::MacroList* guns = nullptr;       // PUBG.json: codes 150 and above
  const ComboMacros* combos = nullptr;          // the model's ComboMac.json: code 100
};

}  // namespace pelmora::profile
