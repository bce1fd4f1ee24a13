#pragma once
// The assignment code of a button and the popup categories it belongs to.
//   1..49 (and 60): a function from one of six lists
//   50: a macro of the library      100: a recorded key combination
//   150 + n: gun macro n of the gun list

#include <optional>
#include <string>

#include "device/assignment_code.h"

namespace pelmora::profile {

using device::kCodeCombination;
using device::kCodeCustomMacro;
using device::kCodeGunBase;
using device::kCodeMacro;
namespace code = device::code;
inline constexpr int kFirstMacroCode = kCodeMacro;  // codes from here on refer to a macro record

enum class KeyList { Mouse, DPI, ShortCut, Led, Mode, Media };

// The list that carries a plain code ("list_MouseKey_..."); nullopt for the
// macro, combination and gun codes.
std::optional<KeyList> ListForCode(int code);
const char* ListControlName(KeyList list);

// Category options of the popup (option group "PopMouseKey"), in tab order.
enum class Category { Mouse, ShortCut, Macro, Media, DPI, Mode, Led, Keyboard, Gun };
const char* CategoryOptionName(Category c);
std::optional<Category> CategoryFromOptionName(const std::string& name);

// The page of "MouseKey_switch" (and option index of "PopMouseKey") the popup
// opens on for a code: the tab of the list that holds it (Category order),
// 2 for 50, 7 for 100, 8 for the guns (150 on).
int TabIndexForCode(int code);

// How the mouse and shortcut items carry their code: in decimal from
// character 9 up to the next "_" (the key pop-up), or as the two characters
// at index 9 like the other lists (the key selection window).
enum class ItemCodeRule { UpToUnderscore, TwoCharacters };

// The code a list item's control name carries. The other lists write it as
// the two characters at index 9. Nullopt when the name carries no number.
std::optional<int> CodeFromItemName(Category category, const std::string& itemName,
                                    ItemCodeRule rule = ItemCodeRule::UpToUnderscore);

// Gun entry index of a code, nullopt below 150.
inline std::optional<int> GunIndexOfCode(int code) {
  return code >= kCodeGunBase ? std::optional<int>(code - kCodeGunBase) : std::nullopt;
}

}  // namespace pelmora::profile
