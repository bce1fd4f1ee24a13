#pragma once
// A notification from a control to its window: the sender, a type name and
// two integers whose meaning depends on the type.

#include <cstdint>
#include <string>

namespace pelmora::ui {

class Control;

namespace notify {
inline constexpr const char* kWindowInit = "windowinit";
inline constexpr const char* kClick = "click";
inline constexpr const char* kItemClick = "itemclick";
inline constexpr const char* kItemRClick = "itemrclick";
inline constexpr const char* kItemSelect = "itemselect";
inline constexpr const char* kItemActivate = "itemactivate";
inline constexpr const char* kSelectChanged = "selectchanged";
inline constexpr const char* kTabSelect = "tabselect";
inline constexpr const char* kTreeItemDbClick = "treeitemdbclick";
inline constexpr const char* kPreDropDown = "predropdown";
inline constexpr const char* kDropDown = "dropdown";
inline constexpr const char* kTextChanged = "textchanged";
inline constexpr const char* kReturn = "return";
inline constexpr const char* kSetFocus = "setfocus";
inline constexpr const char* kKillFocus = "killfocus";
inline constexpr const char* kMouseEnter = "mouseenter";
inline constexpr const char* kMouseLeave = "mouseleave";
inline constexpr const char* kValueChanged = "valuechanged";
inline constexpr const char* kScroll = "scroll";
}  // namespace notify

struct Notify {
  std::string type;
  Control* sender = nullptr;  // may be null for notifications the program makes itself
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
  std::string senderName;  // the sender's name at the time of sending

  bool Is(const char* t) const { return type == t; }
};

}  // namespace pelmora::ui
