/*
 * Runs the colour picker pop-up over a profile::ColourPicker, which holds the current colour and
 * the fixed and custom swatch choices. InitWindow opens the picker and paints the eight fixed
 * swatches. Each user action in Notify updates the picker first; ShowColour then copies its colour
 * back into the fields, the palette, the preview and the swatch borders. filling_ is set while the
 * window itself writes to controls, so the notifications those writes cause are ignored and do not
 * feed back into the picker.
 */
#include "app/pop_color_wnd.h"

#include "app/colour_palette.h"
#include "ui/control.h"

namespace pelmora::app {
namespace {

// Forces alpha to 0xFF, so a stored colour with a zero alpha byte still shows.
QColor Opaque(uint32_t c) { return QColor::fromRgba(c | 0xFF000000u); }

// Returns the swatch index when name is the prefix plus one digit from 0 to 7. "cust_color5" gives
// 5, while "cust_color8" and "cust_color12" give -1.
int SwatchNumber(const std::string& name, const char* prefix) {
  const std::string p(prefix);
  if (name.size() != p.size() + 1 || name.compare(0, p.size(), p) != 0) return -1;
  const char d = name.back();
  return d >= '0' && d <= '7' ? d - '0' : -1;
}

}  // namespace

CPopColorWnd::CPopColorWnd(std::string folder, std::string openerName, int openerId, uint32_t initial,
                           std::shared_ptr<ui::WindowHandle> owner)
    : folder_(std::move(folder)),
      opener_(std::move(openerName)),
      openerId_(openerId),
      initial_(initial),
      owner_(std::move(owner)) {}

ui::Control* CPopColorWnd::CreateControl(const std::string& className) {
  if (className == "ColorPalette") return new ColourPaletteUI();
  return nullptr;
}

void CPopColorWnd::InitWindow() {
  picker_.Open(folder_, opener_, initial_);
  for (int i = 0; i < 8; ++i) {
    // Fixed swatches are painted once here and only their borders change later; custom swatches
    // are repainted in Highlight.
    if (ui::Control* c = FindControl("def_color" + std::to_string(i)))
      c->SetBkColor(Opaque(profile::kFixedColours[static_cast<size_t>(i)]));
  }
  ShowColour(true, true);
}

void CPopColorWnd::Highlight() {
  const auto customs = picker_.customs();
  for (int i = 0; i < 8; ++i) {
    if (ui::Control* c = FindControl("def_color" + std::to_string(i)))
      c->SetAttribute("bordercolor", i == picker_.selectedFixed() ? "#FFFFFFFF" : "#FF3A3F4A");
    if (ui::Control* c = FindControl("cust_color" + std::to_string(i))) {
      c->SetBkColor(Opaque(customs[static_cast<size_t>(i)]));
      c->SetAttribute("bordercolor", i == picker_.selectedCustom() ? "#FFFFFFFF" : "#FF3A3F4A");
    }
  }
}

// fields and palette choose which views to rewrite. The view the user is editing is left out, so
// its text or position is not overwritten.
void CPopColorWnd::ShowColour(bool fields, bool palette) {
  filling_ = true;
  const uint32_t colour = picker_.current();
  if (fields) {
    if (ui::Control* c = FindControl("colorHex")) c->SetText(profile::HexText(colour));
    const auto texts = profile::DecimalTexts(colour);
    const char* names[] = {"colorR", "colorG", "colorB"};
    for (int i = 0; i < 3; ++i)
      if (ui::Control* c = FindControl(names[i])) c->SetText(texts[static_cast<size_t>(i)]);
  }
  if (palette)
    if (auto* p = Find<ColourPaletteUI>("Pallet")) p->SetColour(colour);
  if (ui::Control* c = FindControl("pc_preview")) c->SetBkColor(Opaque(colour));
  Highlight();
  filling_ = false;
}

void CPopColorWnd::Notify(const ui::Notify& msg) {
  if (filling_) return;
  const std::string& name = msg.senderName;
  if (msg.Is(ui::notify::kClick)) {
    if (int n = SwatchNumber(name, "def_color"); n >= 0) {
      picker_.ClickFixed(n);
      ShowColour(true, true);
    } else if (int m = SwatchNumber(name, "cust_color"); m >= 0) {
      picker_.ClickCustom(m);
      ShowColour(true, true);
    } else if (name == "popok") {
      // The owner receives the colour from picker_.Ok in lParam, the opener id in wParam and the
      // opener name as payload. The window then closes with 1; cancel closes with 0.
      const uint32_t colour = picker_.Ok();
      owner_->Send(ui::Message{kMsgPopColorOk, static_cast<uintptr_t>(openerId_),
                               static_cast<intptr_t>(colour), opener_});
      Close(1);
    } else if (name == "popcancel") {
      Close(0);
    }
  } else if (msg.Is(ui::notify::kValueChanged) && name == "Pallet") {
    // The palette sends the chosen colour in wParam. The palette itself is not set back, only the
    // fields follow.
    picker_.SetColour(static_cast<uint32_t>(msg.wParam));
    ShowColour(true, false);
  } else if (msg.Is(ui::notify::kTextChanged)) {
    ui::Control* field = msg.sender;
    if (!field) return;
    if (name == "colorHex") {
      // An empty result from EditHex leaves the field as typed; otherwise the field shows the
      // picker's form of the text.
      const std::string shown = picker_.EditHex(field->GetText());
      filling_ = true;
      if (!shown.empty()) field->SetText(shown);
      filling_ = false;
      ShowColour(false, true);
      // The decimal fields follow a complete hex text.
      filling_ = true;
      const auto texts = profile::DecimalTexts(picker_.current());
      const char* names[] = {"colorR", "colorG", "colorB"};
      for (int i = 0; i < 3; ++i)
        if (ui::Control* c = FindControl(names[i])) c->SetText(texts[static_cast<size_t>(i)]);
      filling_ = false;
    } else if (name == "colorR" || name == "colorG" || name == "colorB") {
      const int component = name == "colorR" ? 0 : name == "colorG" ? 1 : 2;
      const std::string shown = picker_.EditDecimal(component, field->GetText());
      filling_ = true;
      // The field is rewritten only when EditDecimal changed the text.
      if (shown != field->GetText()) field->SetText(shown);
      if (ui::Control* c = FindControl("colorHex")) c->SetText(profile::HexText(picker_.current()));
      filling_ = false;
      ShowColour(false, true);
    }
  }
}

}  // namespace pelmora::app
