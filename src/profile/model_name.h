#pragma once
// The model name that ties an exported profile to its mouse: stored as
// "MouseName", an array of UTF-16 code units, compared ignoring letter case.

#include <string>

#include "profile/json_value.h"

namespace pelmora::profile {

Json ModelNameUnits(const std::string& modelName);
// A non-array or a non-number element is a type error.
std::string ModelNameFromUnits(const Json& units);

// ASCII letters compare without case; other characters exactly.
bool SameModelName(const std::string& a, const std::string& b);

}  // namespace pelmora::profile
