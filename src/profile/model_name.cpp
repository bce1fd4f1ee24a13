/*
 * Converts a model name between UTF-8 text and the JSON array of UTF-16 code units stored in
 * profile files. It also compares two names ignoring ASCII letter case. Each code unit is stored
 * as one unsigned number, and reading narrows each one back to 16 bits.
 */
#include "profile/model_name.h"

#include "macro/text.h"

namespace pelmora::profile {

Json ModelNameUnits(const std::string& modelName) {
  Json units = Json::array();
  for (char16_t u : macro::Utf8ToUtf16(modelName)) units.push_back(static_cast<unsigned>(u));
  return units;
}

std::string ModelNameFromUnits(const Json& units) {
  if (!units.is_array())
    throw Json::type_error::create(302, std::string("type must be array, but is ") + units.type_name(),
                                   &units);
  std::u16string text;
  for (const Json& u : units) {
    if (!u.is_number())
      throw Json::type_error::create(302, std::string("type must be number, but is ") + u.type_name(), &u);
    text += static_cast<char16_t>(NarrowNumber<uint16_t>(u));
  }
  return macro::Utf16ToUtf8(text);
}

bool SameModelName(const std::string& a, const std::string& b) {
  // Case folding only swaps one ASCII byte for another, so names of different byte lengths can
  // never match.
  if (a.size() != b.size()) return false;
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

}  // namespace pelmora::profile
