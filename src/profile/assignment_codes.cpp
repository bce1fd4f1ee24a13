/*
 * Sorts assignment codes into the popup's lists and tabs, and maps the popup's control names to
 * and from codes. ListForCode gives the list a plain code lives in. TabIndexForCode builds on it
 * to pick the popup page, after first handling the macro, combination and gun codes that
 * ListForCode cannot place. Category option names are looked up by enumerator position in one
 * table, and CodeFromItemName reads the code back from a list item's control name.
 */
#include "profile/assignment_codes.h"

#include <array>

namespace pelmora::profile {

std::optional<KeyList> ListForCode(int code) {
  // Named codes are tested before the ranges so each lands in its own list. kCodeCustomMacro is
  // sent to the mouse list here even though it lies at or above kFirstMacroCode.
  switch (code) {
    case code::kDpiLoop:
    case code::kDpiUp:
    case code::kDpiDown:
      return KeyList::DPI;
    case code::kDoubleClick:
      return KeyList::ShortCut;
    case code::kLedOnOff:
    case code::kLedMode:
      return KeyList::Led;
    case kCodeCustomMacro:
      return KeyList::Mouse;
    default:
      break;
  }
  if (code >= code::kFirstShortcut && code <= code::kShowDesktop) return KeyList::ShortCut;
  if (code >= code::kProfileLoop && code <= code::kRateLoop) return KeyList::Mode;
  if (code >= code::kFirstMedia && code <= code::kLastMedia) return KeyList::Media;
  // Any other code below the macro codes, including 0 and negatives, falls to the mouse list.
  if (code < kFirstMacroCode) return KeyList::Mouse;
  return std::nullopt;
}

const char* ListControlName(KeyList list) {
  switch (list) {
    case KeyList::Mouse:
      return "list_MouseKey_Mouse";
    case KeyList::DPI:
      return "list_MouseKey_DPI";
    case KeyList::ShortCut:
      return "list_MouseKey_ShortCut";
    case KeyList::Led:
      return "list_MouseKey_Led";
    case KeyList::Mode:
      return "list_MouseKey_Mode";
    case KeyList::Media:
      return "list_MouseKey_Media";
  }
  // Reached only for a value outside the declared enumerators.
  return "";
}

namespace {
// Position i holds the option of Category enumerator i, so this order must follow the enum.
constexpr std::array<const char*, 9> kCategoryOptions = {
    "opt_MouseKey_Mouse", "opt_MouseKey_ShortCut", "opt_KBSet_Macro",
    "opt_MouseKey_Media", "opt_MouseKey_DPI",      "opt_MouseKey_Mode",
    "opt_MouseKey_Led",   "opt_MouseKey_Keyboard", "opt_MouseKey_Gun"};
}

// c must be a declared enumerator, because the index is not checked.
const char* CategoryOptionName(Category c) { return kCategoryOptions[static_cast<size_t>(c)]; }

std::optional<Category> CategoryFromOptionName(const std::string& name) {
  for (size_t i = 0; i < kCategoryOptions.size(); ++i)
    if (name == kCategoryOptions[i]) return static_cast<Category>(i);
  return std::nullopt;
}

int TabIndexForCode(int code) {
  // The tab of the list that holds the code, so the popup opens on the
  // item it shows (6, 11 and 16, 7 included); guns have their own tab.
  if (code == kCodeMacro) return static_cast<int>(Category::Macro);
  if (code == kCodeCombination) return static_cast<int>(Category::Keyboard);
  if (code >= kCodeGunBase) return static_cast<int>(Category::Gun);
  // Codes that no list holds open on the mouse tab.
  switch (ListForCode(code).value_or(KeyList::Mouse)) {
    case KeyList::ShortCut:
      return static_cast<int>(Category::ShortCut);
    case KeyList::Media:
      return static_cast<int>(Category::Media);
    case KeyList::DPI:
      return static_cast<int>(Category::DPI);
    case KeyList::Mode:
      return static_cast<int>(Category::Mode);
    case KeyList::Led:
      return static_cast<int>(Category::Led);
    case KeyList::Mouse:
      break;
  }
  return static_cast<int>(Category::Mouse);
}

std::optional<int> CodeFromItemName(Category category, const std::string& itemName, ItemCodeRule rule) {
  constexpr size_t kStart = 9;
  // The name needs at least one character past index 9.
  if (itemName.size() <= kStart) return std::nullopt;
  std::string digits;
  switch (category) {
    case Category::Mouse:
    case Category::ShortCut: {
      if (rule == ItemCodeRule::TwoCharacters) {
        // A one-digit code read this way must carry a leading zero: "07" gives 7, while "7_"
        // yields no number.
        digits = itemName.substr(kStart, 2);
        break;
      }
      size_t end = itemName.find('_', kStart);
      digits = itemName.substr(kStart, end == std::string::npos ? std::string::npos : end - kStart);
      break;
    }
    case Category::Media:
    case Category::DPI:
    case Category::Mode:
    case Category::Led:
      digits = itemName.substr(kStart, 2);
      break;
    default:
      return std::nullopt;
  }
  // Too long a number is no code of ours either.
  if (digits.empty() || digits.size() > 4) return std::nullopt;
  int code = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    code = code * 10 + (c - '0');
  }
  return code;
}

}  // namespace pelmora::profile
