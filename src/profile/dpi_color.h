#pragma once
// The colour picker's custom colours, remembered per button number in
// "<folder>/Config/DpiColor.json": { "<n>": { "dpiCustColor": [8 x ARGB] } }.
// DPI colour button 3 and lighting colour button 3 share number 3.

#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "profile/json_value.h"
#include "profile/unreadable_files.h"

namespace pelmora::profile {

inline constexpr int kCustomColours = 8;
using CustomColours = std::array<uint32_t, kCustomColours>;

// Shown for a button number the file does not hold yet.
inline constexpr uint32_t kUnsetCustomColour = 0xFFFFFFFFu;

class DpiColorFile {
 public:
  enum class Result { Loaded, Missing, Failed };

  // Missing file: the map stays as it was. A file that does not parse leaves
  // the map empty; a bad member ends the load there (members before it
  // stay). Either fault is logged and the file is kept aside before this
  // object first rewrites it.
  Result Load(const std::string& folder);
  // Writes every button number of the map, eight colours each (atomically).
  bool Save(const std::string& folder);

  void FromJson(const Json& document);  // throws on a bad member
  Json ToJson() const;

  CustomColours ColoursFor(int buttonNumber) const;
  void SetColour(int buttonNumber, int slot, uint32_t colour);

  std::map<int, CustomColours> colours;

  static std::string PathIn(const std::string& folder) { return folder + "/Config/DpiColor.json"; }

 private:
  UnreadableFiles unreadable_;
};

// The button number of the control that opened the picker: all digits of its
// name taken together ("btn_MouseLed_ColVal3" -> 3); 0 without digits.
int ButtonNumberOfOpener(const std::string& openerName);

// std::stoi's rule: leading blanks, sign and digits, the rest ignored; throws
// std::invalid_argument("invalid stoi argument") or
// std::out_of_range("stoi argument out of range").
int StoiStrict(const std::string& text);

}  // namespace pelmora::profile
