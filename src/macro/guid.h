#pragma once
// Identifiers of groups and macros: random (version 4) GUIDs printed as
// "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X".

#include <array>
#include <cstdint>
#include <string>

namespace pelmora::macro {

// Empty (and "generate guid failed!" logged) when the system has no
// randomness to give.
std::string NewGuid();

// The text of 16 bytes taken as Data1 (bytes 0-3), Data2, Data3 big-endian,
// then the eight bytes of Data4.
std::string FormatGuid(const std::array<uint8_t, 16>& bytes);

}  // namespace pelmora::macro
