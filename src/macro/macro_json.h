#pragma once
// Conversion between the model and the JSON objects of the library file, the
// group files and the other macro lists ("MacroInfo" arrays of macro objects).
// Readers throw (nlohmann::json::exception or FormatError) on a value of the
// wrong type or a missing member; callers catch where a file is parsed.

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "macro/macro_model.h"

namespace pelmora::macro {

using Json = nlohmann::json;

struct FormatError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Any JSON number or boolean narrowed to 16 bits, as stored values were
// always read; anything else is a type error.
uint16_t NarrowU16(const Json& value);
uint8_t NarrowU8(const Json& value);

Json NameToJson(const std::u16string& name);
std::u16string NameFromJson(const Json& units);

Json RecordToJson(const MacroRecord& record);   // the "macData" object
MacroRecord RecordFromJson(const Json& macData);

// Macro object: "MacroName", "MacroGuid", "BindKeys", "macData", and
// "BindKeysInfo" when the entry is bound anywhere.
Json MacroToJson(const MacroEntry& entry);
MacroEntry MacroFromJson(const Json& object);

// Group object: "GrpName", "GrpGuid", and "MacroInfo" when the group has
// macros.
Json GroupToJson(const MacroGroup& group);
MacroGroup GroupFromJson(const Json& object);

// Library and list files: indent 4, keys in ascending order; text that is
// not valid UTF-8 is replaced rather than failing the write.
std::string DumpDocument(const Json& document);

}  // namespace pelmora::macro
