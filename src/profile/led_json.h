#pragma once
// The lighting modes of a mouse model, "<folder>/Config/led.json": one member
// per mode number 0-13 with its combo item name, preview picture, whether it
// is offered, and which lighting controls it shows with their maxima.

#include <array>
#include <string>

namespace pelmora::profile {

inline constexpr int kLedModes = 14;
inline constexpr int kLedModeAllColours = 11;  // the mode that lets every colour be edited

struct LedModeDesc {
  bool present = false;  // the file describes the mode
  std::string name;      // "LedName": the combo item's control name
  std::string gif;       // "LedGif": preview picture in "<folder>/mouseled/"
  bool offered = false;  // "LedEn"
  bool colourText = false;
  std::array<bool, 7> colourButton{};  // "LedColor"
  std::array<bool, 7> colourCheck{};   // "LedColorEn"
  bool brightText = false, brightSlider = false, brightValue = false;
  bool speedText = false, speedValue = false, speedSlider = false;
  bool symmetryText = false, symmetry = false;
  bool directionText = false;
  std::array<bool, 4> direction{};  // backward, positive, two-way, cover
  int speedMax = 0;                 // 0: the default range
  int brightMax = 0;

  // Shown in the mode combo: described, named and offered.
  bool Shown() const { return present && !name.empty() && offered; }
};

using LedModes = std::array<LedModeDesc, kLedModes>;

enum class LedJsonResult { Loaded, Missing, Failed };

// Reads the file into modes (cleared first). Missing: nothing described.
// Failed (logged): not JSON, or a key that is not a mode number; what was
// read before a bad key stays.
LedJsonResult LoadLedJson(const std::string& folder, LedModes& modes);

}  // namespace pelmora::profile
