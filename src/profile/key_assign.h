#pragma once
// The key popup's logic without its window: what a button's binding shows,
// how the popup opens on a binding, and how a selection becomes the binding
// of a button in the current key profile (plain functions, library macros
// with their bind counters, recorded combinations, gun macros, the
// left-button macro switch and the colour options).

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "profile/assignment_codes.h"
#include "profile/combo_recorder.h"
#include "profile/key_binding.h"
#include "profile/macro_sources.h"

namespace pelmora::device {
struct DeviceFeature;
}
namespace pelmora::macro {
class MacroLibrary;
class MacroList;
struct MacroRecord;
}  // namespace pelmora::macro

namespace pelmora::profile {

class KeyNameTable;
class ComboMacros;
struct MouseConfig;

inline constexpr const char* kMacroNull = "Macro_Null";


// Display text of a binding of key profile `profile`: the table's name for a
// plain code; for the macro codes the library macro ("M:" or, with the
// left-button switch on, "C:" + name), the gun entry ("C:" + name) or the
// profile's combination (its name in single quotes), else "Macro_Null".
std::string ResolveText(const KeyBinding& binding, int profile, const MacroSources& sources,
                        const KeyNameTable& names);

// Every binding whose macro is gone goes back to the button's factory code;
// the others get their resolved text. A binding whose kind of list is null
// in `sources` (not loaded) is kept. Returns how many were reverted.
int FixDanglingMacros(MouseConfig& config, const MacroSources& sources, const KeyNameTable& names);

// The four values of a gun entry the popup edits.
struct GunFields {
  uint8_t rptType = 0;     // 0 "opt_cycle", 2 "opt_fire"
  uint16_t macRpt = 1;     // repeat count, kept only in cycle mode
  uint16_t amplitude = 0;  // vertical move of event 1
  uint16_t delay = 0;      // delay of event 1
  bool operator==(const GunFields&) const = default;
};
GunFields ReadGunFields(const macro::MacroRecord& record);
void WriteGunFields(macro::MacroRecord& record, const GunFields& fields);

// The popup's current selection.
struct Selection {
  Category category = Category::Mouse;
  std::string itemName;  // selected item of a function list
  ItemCodeRule codeRule = ItemCodeRule::UpToUnderscore;
  int group = -1;        // macro category: selected group and macro
  int macro = -1;
  int gunIndex = -1;  // gun category: selected entry and its edit values
  GunFields gun;
  // A window without the left-button switch binds macros the program
  // plays ("M:"): the switch goes off.
  bool plainMacro = false;
};

// How the popup opens on a button.
struct PopupView {
  int tab = 0;                  // option of "PopMouseKey" and page of "MouseKey_switch"
  std::optional<KeyList> list;  // plain codes: the list and its selected item
  std::string item;
  std::optional<std::pair<int, int>> macro;  // code 50: bound group and macro
  int gunIndex = -1;                         // gun codes: the bound entry (the first when none matches)
  GunFields gun;
  int gunColour = 0;
};

struct LeftSwitchResult {
  bool on = false;                  // LeftValEn afterwards
  bool showRandomDelayTip = false;  // "NoRandomDelay" must be shown (the switch stays on)
};

class KeyAssigner {
 public:
  KeyAssigner(MouseConfig& config, const KeyNameTable& names, const device::DeviceFeature& feature,
              macro::MacroLibrary* library, macro::MacroList& guns, ComboMacros& combos);

  PopupView Open(int button) const;

  // Applies the selection to the button in the current profile. False when
  // nothing was assigned (no such button or profile, no selected macro, an
  // item that carries no code, no combination to bind, no gun entry).
  bool Assign(int button, const Selection& selection);

  // "opt_leftmacro": needs a selected macro, else it stays off. Re-assigns
  // the macro so the text follows.
  LeftSwitchResult ToggleLeftMacro(int button, const Selection& selection, bool useRandomDelay);
  // "opt_leftmaccor%d" sets MacCorIndex; "opt_gunmaccor%d" sets it and
  // re-runs the gun assignment.
  bool SelectLeftColour(int button, const std::string& optionName);
  bool SelectGunColour(int button, const std::string& optionName, const Selection& selection);
  // The seven left-button colour options are shown only while the switch is
  // on and the lighting does not follow the configuration.
  static bool LeftColourOptionsShown(const KeyBinding& binding, int BLedForCfgEn);

  ComboRecorder& recorder() { return recorder_; }
  // A button that drives no device key slot (K%d_MAP 0) has nowhere to
  // keep a combination: the popup greys its keyboard category out.
  bool HasDeviceSlot(int button) const { return SlotOf(button) != 0; }

 private:
  KeyBinding* Binding(int button);
  // Device key slot of a page button (K%d_MAP), 0 when it has none.
  int SlotOf(int button) const;

  MouseConfig& config_;
  const KeyNameTable& names_;
  const device::DeviceFeature& feature_;
  macro::MacroLibrary* library_;
  macro::MacroList& guns_;
  ComboMacros& combos_;
  ComboRecorder recorder_;
};

}  // namespace pelmora::profile
