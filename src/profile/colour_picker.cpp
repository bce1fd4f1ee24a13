/*
 * Keeps the picker's state between Open and Ok: the colour shown, the selected swatch, and the
 * opener's custom colours held in a DpiColorFile. Clicks and field edits all end in current_.
 * While a custom slot is selected, SetColour also writes into that slot, so the file in memory
 * follows each edit and only Ok writes it out.
 */
#include "profile/colour_picker.h"

#include "log/log.h"

namespace pelmora::profile {

namespace {
constexpr uint32_t kAlpha = 0xFF000000u;
}

void ColourPicker::Open(const std::string& folder, const std::string& openerName, uint32_t initial) {
  folder_ = folder;
  number_ = ButtonNumberOfOpener(openerName);
  // Starts from a fresh file so that a failed load keeps no colours from an earlier opener.
  file_ = DpiColorFile{};
  loadResult_ = file_.Load(folder);
  current_ = initial | kAlpha;
  fixed_ = custom_ = -1;
}

void ColourPicker::ClickFixed(int n) {
  if (n < 0 || n >= static_cast<int>(kFixedColours.size()) || n == fixed_) return;
  fixed_ = n;
  // Clearing the custom selection stops later edits from overwriting that slot.
  custom_ = -1;
  current_ = kFixedColours[static_cast<size_t>(n)];
}

void ColourPicker::ClickCustom(int n) {
  if (n < 0 || n >= kCustomColours || n == custom_) return;
  custom_ = n;
  fixed_ = -1;
  current_ = customs()[static_cast<size_t>(n)] | kAlpha;
}

void ColourPicker::SetColour(uint32_t colour) {
  current_ = colour | kAlpha;
  if (custom_ >= 0) file_.SetColour(number_, custom_, current_);
}

std::string ColourPicker::EditHex(const std::string& text) {
  HexEdit edit = EditHexField(text, current_);
  if (edit.colour) SetColour(*edit.colour);
  return edit.fieldText.value_or(std::string());
}

std::string ColourPicker::EditDecimal(int component, const std::string& text) {
  // For example, with current 0xFF102030, component 1 given "300" shows "255" and sets 0xFF10FF30.
  if (component < 0 || component > 2) return text;
  const std::string shown = NormaliseDecimalField(text);
  std::array<int, 3> rgb = {static_cast<int>((current_ >> 16) & 0xFF),
                            static_cast<int>((current_ >> 8) & 0xFF), static_cast<int>(current_ & 0xFF)};
  rgb[static_cast<size_t>(component)] = DecimalFieldValue(shown);
  SetColour(ColourFromComponents(rgb[0], rgb[1], rgb[2]));
  return shown;
}

uint32_t ColourPicker::Ok() {
  if (loadResult_ == DpiColorFile::Result::Failed) {
    log::Warning("DpiColor.json could not be read: the custom colours are not saved over it");
  } else if (!file_.Save(folder_)) {
    log::Error("Failed to open DpiColor.json");
  }
  return current_;
}

}  // namespace pelmora::profile
