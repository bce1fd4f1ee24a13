#pragma once
// A file that could not be read is copied aside as "<file>.corrupt-<time>"
// before the program first rewrites it, so nothing the user had is lost.

#include <string>

namespace pelmora::macro {

// True when the file is absent or was kept; logs the copy's name.
bool KeepUnreadableFile(const std::string& path);

}  // namespace pelmora::macro
