#pragma once
// What one button does in one key profile.

#include <map>
#include <string>

namespace pelmora::profile {

inline constexpr int kButtonCount = 13;
inline constexpr int kProfileCount = 4;
inline constexpr const char* kButtonPrefix = "btn_MouseKey_Click";  // 18 characters
inline constexpr const char* kUnknownKey = "Unknown Key";
inline constexpr const char* kInitText = "InitNull";

struct KeyBinding {
  int defaultValue = 0;          // factory code from the capability file; never stored
  int keyValue = 0;              // assignment code
  std::string text = kInitText;  // display text; never stored
  std::string macGuid;
  std::string grpGuid;
  int LeftValEn = 0;
  int MacCorIndex = 0;

  bool operator==(const KeyBinding&) const = default;
};

// Keyed by control name "btn_MouseKey_Click0".."btn_MouseKey_Click12", in
// text order ("...Click10" before "...Click2").
using KeyProfile = std::map<std::string, KeyBinding>;

std::string ButtonName(int button);
// The number after the prefix, or -1 when the name is not a button name.
int ButtonNumber(const std::string& name);

}  // namespace pelmora::profile
