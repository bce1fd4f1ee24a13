#pragma once
// The colour picker's edit rules, free of any window: the hex field
// ("colorHex") and the three decimal fields ("colorR", "colorG", "colorB").
// Colours are 0xAARRGGBB with alpha always FF.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace pelmora::profile {

// Fixed colours def_color0..7.
inline constexpr std::array<uint32_t, 8> kFixedColours = {0xFFFF0000u, 0xFF0C00FFu, 0xFF24FF00u, 0xFFA800FFu,
                                                          0xFF00FCFFu, 0xFFFFDE00u, 0xFFFF00EAu, 0xFFFF8400u};

// "%06lX" of the low 24 bits.
std::string HexText(uint32_t colour);
std::array<std::string, 3> DecimalTexts(uint32_t colour);  // R, G, B as "%d"

struct HexEdit {
  std::optional<std::string> fieldText;  // set when the field must be rewritten
  std::optional<uint32_t> colour;        // set when the current colour changes
};
// Empty text or a character outside 0-9, A-F, a-f (or more than six):
// the field shows the current colour again. Exactly six: that colour.
// Fewer: nothing yet.
HexEdit EditHexField(const std::string& text, uint32_t current);

// A decimal field's text as it must be shown: its integer value without
// leading zeros, "0" when empty, at most 255 (and at least 0).
std::string NormaliseDecimalField(const std::string& text);
int DecimalFieldValue(const std::string& text);  // the value of the normalised text
uint32_t ColourFromComponents(int r, int g, int b);

}  // namespace pelmora::profile
