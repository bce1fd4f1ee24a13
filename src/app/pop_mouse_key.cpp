/*
 * Runs the pop-up that assigns a function to one button of a profile::MousePage. InitWindow keeps
 * the button's binding and the gun list as they were at opening, fills the lists from the page's
 * names, macro library and guns, and lets Refresh select what the page's assigner reports for the
 * button. Notify turns selections and clicks into assigner calls, with CurrentSelection reading
 * the chosen category, item and gun fields back from the controls. While capture is on, key
 * presses go to the assigner's recorder. Finish runs once: on cancel it restores the kept binding
 * and guns, on assign it marks the page changed, then it tells the owner and closes.
 */
#include "app/pop_mouse_key.h"

#include <QGuiApplication>

#include "app/msg_wnd.h"
#include "device/protocol_family.h"
#include "log/log.h"
#include "macro/text.h"
#include "platform/ini.h"
#include "platform/scan_codes.h"
#include "profile/assignment_codes.h"
#include "profile/mouse_page.h"
#include "ui/container.h"
#include "ui/edit.h"
#include "ui/find_in.h"
#include "ui/list.h"

namespace pelmora::app {
namespace {

// Number of category tabs. Refresh clamps the view's tab to 0..8, and CurrentCategory checks this
// many options.
constexpr int kCategories = 9;
constexpr int kItemHeight = 34;
// Swatches per macro colour row, coloured from ledColors 0 to 6.
constexpr int kColourOptions = 7;
constexpr uint32_t kX11KeycodeOffset = 8;  // X11 key codes are evdev codes plus 8

ui::Control* AddRow(ui::List* list, const std::string& name, const std::string& text) {
  auto* row = new ui::ListLabelElement();
  row->SetName(name);
  row->SetText(text);
  row->SetFixedHeight(kItemHeight);
  list->Add(row);
  return row;
}

int IndexByName(ui::List* list, const std::string& name) {
  for (int i = 0; list && i < list->GetCount(); ++i)
    if (list->GetItemAt(i)->GetName() == name) return i;
  return -1;
}

// Reads a number field clamped to 0..65535: "70000" gives 65535 and "-5" gives 0. Text stol cannot
// parse, or a missing control, gives fallback. stol stops at the first non-digit, so "12ms" gives
// 12.
uint16_t FieldValue(ui::Window& w, const char* name, uint16_t fallback) {
  ui::Control* c = w.FindControl(name);
  if (!c) return fallback;
  try {
    long v = std::stol(c->GetText());
    return static_cast<uint16_t>(std::clamp(v, 0L, 65535L));
  } catch (const std::exception&) {
    return fallback;
  }
}

}  // namespace

PopMouseKey::PopMouseKey(profile::MousePage& page, int button, std::shared_ptr<ui::WindowHandle> owner,
                         TextFn text)
    : page_(page), button_(button), owner_(std::move(owner)), text_(std::move(text)) {}

std::string PopMouseKey::Text(const std::string& id, const std::string& fallback) const {
  return text_ ? text_(id, fallback) : fallback;
}

// Only a mouse that keeps its configuration plays a macro on its own.
bool PopMouseKey::OffersLeftMacro() const { return device::FamilyOf(page_.device().family).HoldsImage(); }

void PopMouseKey::InitWindow() {
  // Kept for Finish(false), together with the gun entries below, since gun edits reach the page
  // before the pop-up closes.
  if (const profile::KeyProfile* keys = page_.config().CurrentProfile()) {
    auto it = keys->find(profile::ButtonName(button_));
    if (it != keys->end()) bindingAtOpen_ = it->second;
  }
  gunsAtOpen_ = page_.guns().entries();
  FillLists();
  FillGuns();
  Refresh();
}

void PopMouseKey::FillLists() {
  filling_ = true;
  const auto& names = page_.names();
  // Each code goes to the list for its code group. Codes without a list or without an item name
  // are left out.
  for (int code : names.Codes()) {
    auto list = profile::ListForCode(code);
    const std::string item = names.ItemName(code);
    if (!list || item.empty()) continue;
    AddRow(Find<ui::List>(profile::ListControlName(*list)), item, names.DisplayName(code));
  }
  if (auto* groups = Find<ui::List>("macrogrp_list_layout")) {
    for (const auto& g : page_.library().groups())
      AddRow(groups, "mac_grp_list_items", macro::Utf16ToUtf8(g.name));
  }
  filling_ = false;
}

void PopMouseKey::FillMacros(int group) {
  auto* macros = Find<ui::List>("macro_list_layout");
  if (!macros) return;
  filling_ = true;
  macros->RemoveAll();
  const auto& groups = page_.library().groups();
  if (group >= 0 && group < static_cast<int>(groups.size()))
    for (const auto& m : groups[static_cast<size_t>(group)].macros)
      AddRow(macros, "mac_list_items", macro::Utf16ToUtf8(m.name));
  filling_ = false;
}

void PopMouseKey::FillGuns() {
  auto* list = Find<ui::List>("list_MouseKey_Gun");
  if (!list) return;
  filling_ = true;
  list->RemoveAll();
  int number = 1;  // the pictures are numbered from 1, in list order
  for (const auto& entry : page_.guns().entries()) {
    ui::Control* row = list->AddFromFragment("gunlistitem.xml");
    if (!row) {
      log::Error("key pop-up: the gun row skin gunlistitem.xml cannot be built");
      // Stops at the first row that cannot be built, so later guns are not listed.
      break;
    }
    row->SetName("gunlistitem");
    if (ui::Control* name = ui::FindIn(row, "gunName")) name->SetText(macro::Utf16ToUtf8(entry.name));
    if (ui::Control* picture = ui::FindIn(row, "gun"))
      picture->SetAttribute("bkimage", "file='res/MacroDock/Gun/" + std::to_string(number) + ".jpg'");
    ++number;
  }
  filling_ = false;
}

void PopMouseKey::ShowGunFields(int index) {
  const auto& entries = page_.guns().entries();
  if (index < 0 || index >= static_cast<int>(entries.size())) return;
  // rptType 2 selects the fire option and disables the repeat field; any other value selects
  // cycle. CurrentSelection maps back the other way: fire to 2, cycle to 0.
  const profile::GunFields f = profile::ReadGunFields(entries[static_cast<size_t>(index)].record);
  filling_ = true;
  if (ui::Control* c = FindControl(f.rptType == 2 ? "opt_fire" : "opt_cycle")) c->Selected(true, false);
  if (ui::Control* c = FindControl("edit_GunMacDelVal")) {
    c->SetText(std::to_string(f.macRpt));
    c->SetEnabled(f.rptType != 2);
  }
  if (ui::Control* c = FindControl("edit_GunMacAmp")) c->SetText(std::to_string(f.amplitude));
  if (ui::Control* c = FindControl("edit_GunMacDel")) c->SetText(std::to_string(f.delay));
  filling_ = false;
}

void PopMouseKey::Refresh() {
  const profile::PopupView view = page_.assigner().Open(button_);
  filling_ = true;
  if (ui::Control* now = FindControl("lab_PopKeyNow")) now->SetText(page_.KeyText(button_));
  // A button without a device key slot cannot keep a combination.
  if (ui::Control* keyboard = FindControl("opt_MouseKey_Keyboard"))
    keyboard->SetEnabled(page_.assigner().HasDeviceSlot(button_));
  // An out-of-range tab is clamped, so 12 shows the last tab, 8.
  ShowCategory(static_cast<profile::Category>(std::clamp(view.tab, 0, kCategories - 1)));
  if (view.list) {
    auto* list = Find<ui::List>(profile::ListControlName(*view.list));
    if (list) list->SelectItem(IndexByName(list, view.item), false);
  }
  if (view.macro) {
    if (auto* groups = Find<ui::List>("macrogrp_list_layout")) groups->SelectItem(view.macro->first, false);
    FillMacros(view.macro->first);
    if (auto* macros = Find<ui::List>("macro_list_layout")) macros->SelectItem(view.macro->second, false);
  }
  if (view.gunIndex >= 0) {
    if (auto* guns = Find<ui::List>("list_MouseKey_Gun")) guns->SelectItem(view.gunIndex, false);
    ShowGunFields(view.gunIndex);
  }
  const std::string combo = page_.assigner().recorder().Text();
  if (ui::Control* c = FindControl("BtnRecordConfirm")) c->SetEnabled(!combo.empty());
  filling_ = false;
  // Called after filling_ is cleared, because ShowMacroOptions sets and clears the flag itself.
  ShowMacroOptions();
}

void PopMouseKey::ShowMacroOptions() {
  const profile::KeyProfile* keys = page_.config().CurrentProfile();
  // Nothing changes when there is no current profile or the button has no binding in it.
  if (!keys) return;
  auto it = keys->find(profile::ButtonName(button_));
  if (it == keys->end()) return;
  const profile::KeyBinding& b = it->second;
  const bool offered = OffersLeftMacro();
  const bool colours = page_.MacroColoursShown();
  // The left-macro colours need the left macro to be offered, the macro colours to be shown, and
  // the assigner's rule on the binding to allow them.
  const bool leftColours =
      offered && colours && profile::KeyAssigner::LeftColourOptionsShown(b, page_.config().BLedForCfgEn);
  filling_ = true;
  if (ui::Control* c = FindControl("ver_leftmacro")) c->SetVisible(offered);
  if (ui::Control* c = FindControl("opt_leftmacro")) c->Selected(offered && b.LeftValEn == 1, false);
  if (ui::Control* c = FindControl("hor_leftmaccor")) c->SetVisible(leftColours);
  if (ui::Control* c = FindControl("hor_gunmaccor")) c->SetVisible(colours);
  for (int i = 0; i < kColourOptions; ++i) {
    const QColor colour =
        QColor::fromRgba(page_.config().ledColors[static_cast<size_t>(i)].colour | 0xFF000000u);
    for (const char* prefix : {"opt_leftmaccor", "opt_gunmaccor"}) {
      ui::Control* option = FindControl(prefix + std::to_string(i));
      if (!option) continue;
      option->SetBkColor(colour);
      option->Selected(b.MacCorIndex == i, false);
    }
  }
  filling_ = false;
}

void PopMouseKey::OnLeftMacroSwitch(ui::Control* sender) {
  // UseRandomDelay counts as on for any non-zero value in res/Set.ini.
  const bool randomDelay = platform::Ini("res/Set.ini").GetInt("Macro", "UseRandomDelay") != 0;
  const profile::LeftSwitchResult r =
      page_.assigner().ToggleLeftMacro(button_, CurrentSelection(), randomDelay);
  // The assigner's result decides the switch. When it disagrees, the switch is set back without
  // causing a new notification.
  if (sender && sender->IsSelected() != r.on) {
    filling_ = true;
    sender->Selected(r.on, false);  // no macro chosen: the switch stays off
    filling_ = false;
  }
  ShowMacroOptions();
  if (ui::Control* now = FindControl("lab_PopKeyNow")) now->SetText(page_.KeyText(button_));
  // Tells the owner the binding changed (wParam 1, lParam 1), as selecting a left-macro colour
  // does.
  owner_->Post(ui::Message{kMsgPopSetValue, 1, 1, {}});
  if (r.showRandomDelayTip)
    CMsgWnd::ShowModeless(
        this, Text("Tip", "Note"),
        Text("NoRandomDelay", "Played by the mouse itself, this macro runs without its random delays."),
        Text("MessageOK", "OK"));
}

void PopMouseKey::ShowCategory(profile::Category c) {
  if (ui::Control* option = FindControl(profile::CategoryOptionName(c))) option->Selected(true, false);
  if (auto* tab = Find<ui::TabLayout>("MouseKey_switch")) tab->SelectItem(static_cast<int>(c));
}

profile::Category PopMouseKey::CurrentCategory() const {
  // Returns the first selected category option, or Mouse when none is selected.
  for (int i = 0; i < kCategories; ++i) {
    auto c = static_cast<profile::Category>(i);
    if (ui::Control* option = FindControl(profile::CategoryOptionName(c)); option && option->IsSelected())
      return c;
  }
  return profile::Category::Mouse;
}

profile::Selection PopMouseKey::CurrentSelection() const {
  profile::Selection s;
  s.category = CurrentCategory();
  s.codeRule = CodeRule();
  // On mice whose family does not hold an image, macros are assigned as plain macros.
  s.plainMacro = !OffersLeftMacro();
  auto selectedName = [this](const char* listName) -> std::string {
    auto* list = Find<ui::List>(listName);
    if (!list || list->GetCurSel() < 0) return {};
    return list->GetItemAt(list->GetCurSel())->GetName();
  };
  switch (s.category) {
    case profile::Category::Mouse:
      s.itemName = selectedName("list_MouseKey_Mouse");
      break;
    case profile::Category::ShortCut:
      s.itemName = selectedName("list_MouseKey_ShortCut");
      break;
    case profile::Category::Media:
      s.itemName = selectedName("list_MouseKey_Media");
      break;
    case profile::Category::DPI:
      s.itemName = selectedName("list_MouseKey_DPI");
      break;
    case profile::Category::Mode:
      s.itemName = selectedName("list_MouseKey_Mode");
      break;
    case profile::Category::Led:
      s.itemName = selectedName("list_MouseKey_Led");
      break;
    case profile::Category::Macro:
      if (auto* g = Find<ui::List>("macrogrp_list_layout")) s.group = g->GetCurSel();
      if (auto* m = Find<ui::List>("macro_list_layout")) s.macro = m->GetCurSel();
      break;
    case profile::Category::Gun: {
      auto* guns = Find<ui::List>("list_MouseKey_Gun");
      s.gunIndex = guns ? guns->GetCurSel() : -1;
      const auto& entries = page_.guns().entries();
      // The stored record gives the defaults. The fire option and the three fields override them,
      // so edits not yet saved are part of the selection.
      if (s.gunIndex >= 0 && s.gunIndex < static_cast<int>(entries.size())) {
        profile::GunFields f = profile::ReadGunFields(entries[static_cast<size_t>(s.gunIndex)].record);
        ui::Control* fire = FindControl("opt_fire");
        f.rptType = fire && fire->IsSelected() ? 2 : 0;
        // FieldValue takes a window that is not const, hence the const_cast.
        auto& self = const_cast<PopMouseKey&>(*this);
        f.macRpt = FieldValue(self, "edit_GunMacDelVal", f.macRpt);
        f.amplitude = FieldValue(self, "edit_GunMacAmp", f.amplitude);
        f.delay = FieldValue(self, "edit_GunMacDel", f.delay);
        s.gun = f;
      }
      break;
    }
    case profile::Category::Keyboard:
      break;
  }
  return s;
}

void PopMouseKey::AssignGun() {
  profile::Selection s = CurrentSelection();
  // Nothing is assigned without a chosen gun, yet the Apply handler still finishes as assigned.
  if (s.category == profile::Category::Gun && s.gunIndex >= 0) page_.assigner().Assign(button_, s);
}

void PopMouseKey::Notify(const ui::Notify& msg) {
  if (filling_) return;
  const std::string& name = msg.senderName;
  if (msg.Is(ui::notify::kSelectChanged)) {
    if (auto c = profile::CategoryFromOptionName(name)) {
      OnCategoryChosen(*c);
    } else if (name == "opt_leftmacro") {
      OnLeftMacroSwitch(msg.sender);
    } else if (name.rfind("opt_leftmaccor", 0) == 0 && msg.sender && msg.sender->IsSelected()) {
      if (page_.assigner().SelectLeftColour(button_, name))
        owner_->Post(ui::Message{kMsgPopSetValue, 1, 1, {}});
    } else if (name.rfind("opt_gunmaccor", 0) == 0 && msg.sender && msg.sender->IsSelected()) {
      if (page_.assigner().SelectGunColour(button_, name, CurrentSelection())) ShowMacroOptions();
    } else if (name == "SetRecordKey") {
      // Turning the record switch on starts capture; turning it off ends it.
      msg.sender&& msg.sender->IsSelected() ? StartCapture() : EndCapture();
    } else if (name == "opt_cycle" || name == "opt_fire") {
      if (ui::Control* c = FindControl("edit_GunMacDelVal")) c->SetEnabled(name == "opt_cycle");
    }
    return;
  }
  if (msg.Is(ui::notify::kItemSelect)) {
    if (name == "macrogrp_list_layout") {
      // wParam is the chosen group index, and the macro list is rebuilt for it.
      FillMacros(static_cast<int>(msg.wParam));
      owner_->Post(ui::Message{2063, 2, 0, {}});
    } else if (name == "list_MouseKey_Gun") {
      ShowGunFields(static_cast<int>(msg.wParam));
    }
    return;
  }
  if (!msg.Is(ui::notify::kClick)) return;
  if (name == "btn_MouseKey_Apply") {
    // Capture ends first, so the record switch and the confirm button are reset.
    if (capturing_) EndCapture();
    const profile::Category c = CurrentCategory();
    // A gun choice always closes the pop-up as assigned. Other categories keep it open when the
    // assigner refuses.
    if (c == profile::Category::Gun)
      AssignGun();
    else if (!page_.assigner().Assign(button_, CurrentSelection()))
      return;  // nothing chosen yet: the pop-up stays
    Finish(true);
  } else if (name == "BtnRecordConfirm") {
    EndCapture();
    // A Keyboard selection with no other fields set. The pop-up closes only when the assigner
    // accepts it.
    profile::Selection s;
    s.category = profile::Category::Keyboard;
    if (page_.assigner().Assign(button_, s)) Finish(true);
  } else if (name == "btn_MouseKey_Cancel" || name == "closebtn") {
    Finish(false);
  }
}

void PopMouseKey::OnCategoryChosen(profile::Category c) {
  if (auto* tab = Find<ui::TabLayout>("MouseKey_switch")) tab->SelectItem(static_cast<int>(c));
  if (c == profile::Category::Gun) {
    auto* guns = Find<ui::List>("list_MouseKey_Gun");
    // Opening the gun tab selects the first gun when none is selected, so the fields show a gun.
    if (guns && guns->GetCurSel() < 0 && guns->GetCount() > 0) guns->SelectItem(0, false);
    ShowGunFields(guns ? guns->GetCurSel() : -1);
  }
  // The colours follow the lighting as it is now.
  ShowMacroOptions();
}

void PopMouseKey::StartCapture() {
  capturing_ = true;
  // Clears the recorder and takes focus so key messages reach this window. Confirm stays off until
  // a key is recorded.
  page_.assigner().recorder().Clear();
  setFocus();
  if (ui::Control* c = FindControl("BtnRecordConfirm")) c->SetEnabled(false);
}

void PopMouseKey::EndCapture() {
  // Does nothing when capture is off, so several paths can call it.
  if (!capturing_) return;
  capturing_ = false;
  if (ui::Control* c = FindControl("SetRecordKey")) c->Selected(false, false);
  if (ui::Control* c = FindControl("BtnRecordConfirm"))
    c->SetEnabled(!page_.assigner().recorder().Text().empty());
}

intptr_t PopMouseKey::HandleCustomMessage(const ui::Message& msg, bool& handled) {
  const bool keyDown = msg.id == ui::WM_KEYDOWN || msg.id == ui::WM_SYSKEYDOWN;
  const bool keyUp = msg.id == ui::WM_KEYUP || msg.id == ui::WM_SYSKEYUP;
  // While capturing, every key message is consumed here. Escape on key down ends capture without
  // recording.
  if (capturing_ && (keyDown || keyUp)) {
    handled = true;
    if (keyDown && msg.wParam == ui::VK_ESCAPE) {
      EndCapture();
      return 0;
    }
    const auto* key = std::any_cast<ui::KeyInfo>(&msg.payload);
    // X11 key codes of 8 or less give scan 0 and are dropped. Code 38 becomes evdev 30, which is
    // then mapped to a scan code.
    const uint32_t scan =
        key && key->nativeScanCode > kX11KeycodeOffset
            ? platform::LinuxKeyToScan(static_cast<uint16_t>(key->nativeScanCode - kX11KeycodeOffset))
            : 0;
    if (scan == 0) return 0;
    auto& recorder = page_.assigner().recorder();
    keyDown ? recorder.KeyDown(scan) : recorder.KeyUp(scan);
    if (ui::Control* c = FindControl("SetRecordKey")) c->SetText(recorder.Text());
    if (ui::Control* c = FindControl("BtnRecordConfirm")) c->SetEnabled(!recorder.Text().empty());
    return 0;
  }
  // Losing activation ends capture.
  if (msg.id == ui::WM_ACTIVATE && ui::LowWord(msg.wParam) == ui::WA_INACTIVE) EndCapture();
  // finished_ is already set when Finish's own Close arrives here, so Finish does not run twice.
  if (msg.id == ui::WM_CLOSE && !finished_) {
    // Closed from outside (the mouse went away): as a cancel.
    EndCapture();
    Finish(false);
    handled = true;
  }
  return 0;
}

void PopMouseKey::Finish(bool assigned) {
  // Runs once; later calls return at once.
  if (finished_) return;
  finished_ = true;
  if (!assigned) {
    // Gun edits and gun assignments happened on the way: undo them.
    page_.guns().entries() = gunsAtOpen_;
    if (profile::KeyProfile* keys = page_.config().CurrentProfile())
      if (auto it = keys->find(profile::ButtonName(button_)); it != keys->end()) it->second = bindingAtOpen_;
  } else {
    page_.MarkChanged();
  }
  // lParam 1 means assigned and 2 cancelled. The window closes with 1 or 0 to match.
  owner_->Post(ui::Message{kMsgPopSetValue, 1, assigned ? 1 : 2, {}});
  Close(assigned ? 1 : 0);
}

}  // namespace pelmora::app
