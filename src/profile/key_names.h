#pragma once
// Names of the assignment codes, from the member "MouseFunctionText" of
// "./res/DodazAzev/Language/LanguageText.json": key = code in decimal, value =
// [Chinese name, list item control name, English name, display name].

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "profile/json_value.h"

namespace pelmora::profile {

inline constexpr const char* kLanguageTextPath = "./res/DodazAzev/Language/LanguageText.json";

class KeyNameTable {
 public:
  // Clears and refills the table. False when the file is missing or broken;
  // the entries read before a fault stay.
  bool Load(const std::string& path = kLanguageTextPath);
  void FromJson(const Json& document);  // throws on a broken document

  bool Has(int code) const { return entries_.count(code) != 0; }
  // Display name (element 3), or "Unknown Key".
  std::string DisplayName(int code) const;
  // List item control name (element 1), empty when unknown.
  std::string ItemName(int code) const;
  // Element `index` of the entry, empty when absent.
  std::string Text(int code, size_t index) const;
  std::vector<int> Codes() const;

 private:
  std::map<int, std::vector<std::string>> entries_;
};

// The C library's text-to-integer rule (leading blanks, sign, digits; 0 when
// there are none), saturating instead of overflowing.
int TextToInt(const std::string& text);

}  // namespace pelmora::profile
