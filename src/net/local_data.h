#pragma once
// The link's JSON file routines (the phone list). Reading tells a missing
// file from an unreadable one, so a damaged file is never overwritten by a
// fresh list; writing replaces the file atomically.

#include <string>

#include "net/json_util.h"

namespace io::src {

enum class ReadStatus { Ok, Missing, Bad };

ReadStatus ReadJsonFile(const std::string& path, Json& out);
bool WriteJsonFile(const std::string& path, const Json& value);

}  // namespace io::src
