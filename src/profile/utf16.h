#pragma once
// Names kept in JSON as arrays of UTF-16 code units survive any locale; the
// program itself works in UTF-8. Invalid sequences become U+FFFD.

#include <string>

namespace pelmora::profile {

std::u16string Utf8ToUtf16(const std::string& text);
std::string Utf16ToUtf8(const std::u16string& units);

// Letter case is ignored for ASCII letters only, the way model names are
// compared.
bool EqualsIgnoreAsciiCase(const std::string& a, const std::string& b);

}  // namespace pelmora::profile
