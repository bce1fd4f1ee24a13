#pragma once
// A bad file is kept out of the program's way under a time-stamped name
// ("<file><tag><yyyymmdd-hhmmss>", with "-2", "-3", ... when that name is
// taken), so the user's data is never lost to a rewrite from scratch.

#include <string>

namespace pelmora::platform {

enum class KeepMode {
  kMove,  // the file leaves its place
  kCopy,  // the file stays; a file that cannot be read is moved instead
};

// The name the file is kept under, or empty (errno tells why) when it could
// not be kept. A missing file is not kept: empty with errno ENOENT.
std::string KeepAside(const std::string& path, const std::string& tag, KeepMode mode);

}  // namespace pelmora::platform
