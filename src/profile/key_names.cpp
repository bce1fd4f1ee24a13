/*
 * Loads the table that maps assignment codes to their name texts and answers lookups by code and
 * element index. Load reads the file and passes the parsed document to FromJson. FromJson clears
 * the map and stores one string vector per member of "MouseFunctionText", turning each member key
 * into a code with TextToInt. When a code or element is absent, lookups return an empty string, or
 * the unknown-key text for display names.
 */
#include "profile/key_names.h"

#include <cctype>
#include <climits>

#include "log/log.h"
#include "platform/atomic_file.h"
#include "profile/key_binding.h"

namespace pelmora::profile {

int TextToInt(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + (text[i] - '0');
    // Clamping at INT_MAX + 1 stops long digit runs from overflowing v and still lets
    // "-2147483648" reach INT_MIN exactly.
    if (v > static_cast<long long>(INT_MAX) + 1) v = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) return static_cast<int>(-v < INT_MIN ? INT_MIN : -v);
  return static_cast<int>(v > INT_MAX ? INT_MAX : v);
}

bool KeyNameTable::Load(const std::string& path) {
  entries_.clear();
  std::string text;
  if (!platform::ReadFile(path, text)) {
    log::Error("key name table %s cannot be read", path.c_str());
    return false;
  }
  try {
    FromJson(Json::parse(text));
  } catch (const std::exception& e) {
    log::Error("key name table %s: %s", path.c_str(), e.what());
    return false;
  }
  return true;
}

void KeyNameTable::FromJson(const Json& document) {
  entries_.clear();
  for (const auto& [key, value] : document.at("MouseFunctionText").items()) {
    if (!value.is_array())
      throw Json::type_error::create(302, std::string("type must be array, but is ") + value.type_name(),
                                     &value);
    std::vector<std::string> texts;
    for (const Json& t : value) texts.push_back(ReadString(t));
    // Keys that give the same code, such as "7" and "07", overwrite each other, and the one
    // iterated last wins.
    entries_[TextToInt(key)] = std::move(texts);
  }
}

std::string KeyNameTable::Text(int code, size_t index) const {
  auto it = entries_.find(code);
  if (it == entries_.end() || index >= it->second.size()) return {};
  return it->second[index];
}

std::string KeyNameTable::DisplayName(int code) const {
  auto it = entries_.find(code);
  // An entry with fewer than four texts has no display name and counts as unknown.
  if (it == entries_.end() || it->second.size() < 4) return kUnknownKey;
  return it->second[3];
}

std::string KeyNameTable::ItemName(int code) const { return Text(code, 1); }

std::vector<int> KeyNameTable::Codes() const {
  std::vector<int> codes;
  for (const auto& [code, unused] : entries_) codes.push_back(code);
  return codes;
}

}  // namespace pelmora::profile
