#pragma once
// Whole-file rewrites that never leave a torn file: the text goes to a
// temporary file in the same folder, is flushed to disk and renamed over the
// old one. A crash leaves either the old or the new content.

#include <string>
#include <string_view>

namespace pelmora::platform {

// Returns false (and leaves the old file untouched) on any failure; errno
// tells why.
bool WriteFileAtomic(const std::string& path, std::string_view content);

// Reads a whole file; false when it cannot be opened or read, with errno
// telling why (ENOENT: there is no such file).
bool ReadFile(const std::string& path, std::string& out);

}  // namespace pelmora::platform
