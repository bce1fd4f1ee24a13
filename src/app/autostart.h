#pragma once
// Start with the session: an XDG autostart entry
// $XDG_CONFIG_HOME/autostart/<name>.desktop whose Exec line starts the
// program (with " -silent" when asked).

#include <string>

namespace pelmora::app {

// One argument of an Exec line, quoted by the desktop entry rules when it
// holds a reserved character; "%" is doubled either way.
std::string QuoteExecArgument(const std::string& arg);
// The text of the entry for the program at exePath.
std::string AutostartEntryText(const std::string& exePath, bool silent);
// $XDG_CONFIG_HOME/autostart (default ~/.config/autostart).
std::string AutostartDir();
// File name of the entry: valueName (made safe for a file name) or "pelmora".
std::string AutostartFileName(const std::string& valueName);

// 1 done; 0 the entry could not be written or removed; -1 asked to remove an
// entry that does not exist.
int SetAutostart(bool enable, const std::string& valueName, bool silent, const std::string& exePath,
                 const std::string& dir = AutostartDir());

}  // namespace pelmora::app
