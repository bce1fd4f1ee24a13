#pragma once
// Names are kept as UTF-16 code units, as the library file stores them, so
// any text survives a load and save unchanged; these helpers convert at the
// edges (display, command line, file names).

#include <cstddef>
#include <string>
#include <string_view>

namespace pelmora::macro {

// Longest group or macro name taken from an imported file, in code units.
inline constexpr size_t kMaxImportedNameUnits = 64;

std::u16string Utf8ToUtf16(std::string_view text);
// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
std::u32string Utf8ToUtf32(std::string_view text);

// Cuts the name at its first zero unit and to at most maxUnits units,
// never splitting a surrogate pair.
std::u16string LimitName(std::u16string_view name, size_t maxUnits = kMaxImportedNameUnits);

}  // namespace pelmora::macro
