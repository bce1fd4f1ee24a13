#pragma once
// Control classes by skin element name. The built-in classes are always
// known; other modules register their own ("CSpectrumViewUI") before the
// skins that use them are loaded. Names are compared without letter case.

#include <functional>
#include <string>

namespace pelmora::ui {

class Control;

using ControlFactory = std::function<Control*()>;

// Registers or replaces a custom class.
void RegisterControl(const std::string& className, ControlFactory factory);
// A new control of a built-in or registered class, or null.
Control* CreateBuiltinOrRegistered(const std::string& className);

}  // namespace pelmora::ui
