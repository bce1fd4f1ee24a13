#pragma once
// hidapi hands out wide strings (UTF-32 on Linux); the program speaks UTF-8.

#include <string>

namespace pelmora::hid {

// Invalid code points become U+FFFD.
std::string WideToUtf8(const wchar_t* text);

}  // namespace pelmora::hid
