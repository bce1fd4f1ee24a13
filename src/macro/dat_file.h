#pragma once
// Legacy ".dat" macro files: an INI file with [Init] DAT_VER=3 and
// [Macros] macroNum=n, "0".."n-1" = one macro each, written as a run of
// 3-character decimal fields, one per byte of the old fixed record.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "macro/macro_record.h"

namespace pelmora::macro {

// The value buffer of the old reader: 26648 characters and a terminator.
inline constexpr size_t kDatValueChars = 26648;

struct DatMacro {
  std::u16string name;
  MacroRecord record;
};

struct DatContent {
  std::vector<DatMacro> macros;  // kept macros, in file order
  int skipped = 0;               // macros left out (more than 50 XY moves)
};

// Decodes one macro value; key codes are converted from Windows virtual keys
// for the language index. Bytes past the value's end read as 0.
MacroRecord DecodeDatValue(std::string_view value, int languageIndex);

// Empty when the file is not a version-3 ".dat" file.
std::optional<DatContent> DecodeDat(std::string_view fileText, int languageIndex);

}  // namespace pelmora::macro
