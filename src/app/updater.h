#pragma once
// Starting the updater and the installer. Only programs installed in the
// program's read-only prefix (<prefix>/libexec/pelmora/) are ever started:
// owned by root, not writable by group or others, in a folder of the same
// kind, started with posix_spawn (no shell). Nothing downloaded or writable
// by the user runs. Without an installed one, updating is the package
// manager's job and the release page is opened instead.

#include <string>

namespace pelmora::app {

inline constexpr const char* kUpdaterName = "AutoUpdate";
inline constexpr const char* kInstallerName = "Upgrade";
inline constexpr const char* kReleasePage = "https://github.com/pelmora/pelmora/releases";

// <prefix>/libexec/pelmora of the running program (/proc/self/exe).
std::string ProgramLibexecDir();

// The program's path when it may be started; empty (why filled) otherwise.
std::string TrustedProgram(const std::string& dir, const std::string& name, std::string& why);

// Does a process of this user run the program at `path`?
bool IsRunningForUser(const std::string& path);

// posix_spawn without a shell; the program outlives Pelmora.
bool SpawnProgram(const std::string& path, std::string& why);

enum class LaunchResult { Started, AlreadyRunning, NotInstalled, Failed };
// The updater rule: an installed, trusted program is started unless it
// already runs for this user.
LaunchResult LaunchInstalled(const std::string& dir, const std::string& name);

}  // namespace pelmora::app
