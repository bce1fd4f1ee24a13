#pragma once
// What to tell a user whose mouse is plugged in but whose hidraw node only
// root may open: the udev rule that gives the user at the seat access, and
// the one command that puts it in place. Shared by the window and
// pelmoractl, so both say the same.

#include <string>

namespace pelmora::device {

inline constexpr const char* kUdevRuleName = "70-pelmora.rules";

// The rule file to install: the copy beside an installed program
// (<prefix>/lib/udev/rules.d), else the one in the source tree around the
// program's build tree, by its full path.
std::string UdevRuleSource();

// The command that fixes access. When udev already has the rule (the
// package installed it), re-applying it is enough; otherwise the rule is
// installed first. The mouse is replugged afterwards.
std::string AccessFixCommand();

// Several lines for a terminal: the node, the command, the replug.
std::string AccessHint(const std::string& node);

}  // namespace pelmora::device
