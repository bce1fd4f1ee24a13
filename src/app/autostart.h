#pragma once
// Start with the session: an XDG autostart entry
// $XDG_CONFIG_HOME/autostart/<name>.desktop whose Exec line starts the
// program (with " -silent" when asked). Entries carry a marker line; an entry
// without it belongs to another program and is never changed or removed.

#include <string>

namespace pelmora::app {

// One argument of an Exec line, quoted by the desktop entry rules when it
// holds a reserved character; "%" is doubled either way.
std::string QuoteExecArgument(const std::string& arg);
inline constexpr const char* kAutostartMarker = "X-Pelmora-Autostart=true";

// The text of the entry for the program at exePath.
std::string AutostartEntryText(const std::string& exePath, bool silent);
// Does the entry text carry our marker line?
bool IsOurAutostartEntry(const std::string& text);
// $HOME, or the password database's home folder when HOME is unset.
std::string HomeDir();
// $XDG_CONFIG_HOME/autostart (default ~/.config/autostart); empty when there
// is no home folder.
std::string AutostartDir();
// File name of the entry: valueName (made safe for a file name) or "pelmora".
std::string AutostartFileName(const std::string& valueName);

// 1 done; 0 the entry could not be written or removed, or another
// program's entry has that name; -1 asked to remove an entry that does not
// exist or is not ours.
int SetAutostart(bool enable, const std::string& valueName, bool silent, const std::string& exePath,
                 const std::string& dir = AutostartDir());

}  // namespace pelmora::app
