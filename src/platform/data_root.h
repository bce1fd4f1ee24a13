#pragma once
// The data root: the folder every relative path of the program ("res/Set.ini",
// "./res/DodazAzev/...", "TestLog.txt") is resolved against. It holds a "res"
// folder seeded from the resource template; the user's files in it are never
// overwritten by a later start.

#include <optional>
#include <string>

namespace pelmora::platform {

// $XDG_DATA_HOME/pelmora, or ~/.local/share/pelmora.
std::string DefaultDataRoot();

// The resource template: <prefix>/share/pelmora/res beside an installed
// program, otherwise the build tree's own copy of res/. $PELMORA_RES_TEMPLATE
// overrides both.
std::string TemplateDir();

struct SeedResult {
  bool ok = false;
  int copied = 0;  // files added from the template
  std::string error;
};

// Creates root/res when missing and copies every template file that root/res
// lacks. Existing files are left alone.
SeedResult SeedDataRoot(const std::string& root, const std::string& templateDir);

// Resolves the root (dataDir or the default), seeds it and makes it the
// current directory. On failure returns false with the reason in `error`.
bool EnterDataRoot(const std::optional<std::string>& dataDir, std::string& root, std::string& error);

}  // namespace pelmora::platform
