#pragma once
// The colour picker without its window: the colour shown, which fixed colour
// or custom slot is selected, the custom colours of the opener's button
// number (DpiColor.json), and the edit rules of its fields.

#include <array>
#include <cstdint>
#include <string>

#include "profile/color_fields.h"
#include "profile/dpi_color.h"

namespace pelmora::profile {

class ColourPicker {
 public:
  // The picker opens on `initial` (the opener button's colour) with the
  // custom colours of the opener's button number from folder's DpiColor.json.
  void Open(const std::string& folder, const std::string& openerName, uint32_t initial);

  uint32_t current() const { return current_; }
  int buttonNumber() const { return number_; }
  int selectedFixed() const { return fixed_; }    // -1: none
  int selectedCustom() const { return custom_; }  // -1: none
  CustomColours customs() const { return file_.ColoursFor(number_); }
  DpiColorFile::Result loadResult() const { return loadResult_; }

  void ClickFixed(int n);
  void ClickCustom(int n);
  // A colour picked on the palette; a selected custom slot takes it too.
  void SetColour(uint32_t colour);
  // "colorHex" edited: what the field must show now (empty: leave it).
  std::string EditHex(const std::string& text);
  // "colorR"/"colorG"/"colorB" (component 0-2) edited: the field's new text.
  std::string EditDecimal(int component, const std::string& text);

  // "popok": the colour to hand over is always the one shown (a swatch need
  // not have been clicked). The custom colours are saved, unless the file
  // could not be read: it is never rewritten from nothing.
  uint32_t Ok();

 private:
  std::string folder_;
  DpiColorFile file_;
  DpiColorFile::Result loadResult_ = DpiColorFile::Result::Missing;
  int number_ = 0;
  uint32_t current_ = 0xFF000000u;
  int fixed_ = -1;
  int custom_ = -1;
};

}  // namespace pelmora::profile
