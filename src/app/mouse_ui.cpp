/*
 * Binds the mouse page's controls in a window to a profile::MousePage model. SetDevice and Reload
 * load the model and Fill writes it into the controls with filling_ set, so the notifications the
 * controls raise meanwhile are dropped by OnNotify; user notifications change the model and then
 * refill only the part they touch. Pop-ups for keys and colours run modally and their results flow
 * back through OnPopSetValue and OnPopColorOk. Apply writes through a modal progress window and
 * reports the result on the page, and the sound worker is started and stopped to match the stored
 * tab, switch and offer.
 */
#include "app/mouse_ui.h"

#include <QFileDialog>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <cstdio>

#include "app/app_link_host.h"
#include "app/app_messages.h"
#include "app/apply_progress_wnd.h"
#include "app/msg_wnd.h"
#include "app/pop_color_wnd.h"
#include "app/pop_mouse_key.h"
#include "app/pop_mouse_key_sel.h"
#include "device/assignment_code.h"
#include "log/log.h"
#include "platform/ini.h"
#include "profile/sound_wave.h"
#include "ui/button.h"
#include "ui/combo.h"
#include "ui/container.h"
#include "ui/layout_file.h"
#include "ui/list.h"
#include "ui/menu.h"
#include "ui/slider.h"
#include "ui/window.h"

namespace pelmora::app {
namespace {

constexpr const char* kSetIni = "res/Set.ini";
constexpr const char* kProfileFilter = "Config File(*.Mouse.Config)";
// Key buttons 0 to 12, the number at the end of their control names.
constexpr int kButtons = 13;
constexpr int kDirections = 4;
// The key code bound to a button that steps the LED mode.
constexpr int kLedModeCode = 21;
constexpr int kSoundModes = 3;  // options of "SoundWaveLightMode": sound modes 2, 3, 4
// The index in this array is the value stored as directionsel.
constexpr const char* kDirectionNames[kDirections] = {"opt_MouseLed_BackwardVal", "opt_MouseLed_PositiveVal",
                                                      "opt_MouseLed_TwowayVal", "opt_MouseLed_CoverVal"};
// Read in this order from the device folder's "Position" directory; each file that loads is
// applied to the window.
constexpr const char* kLayoutFiles[] = {"mousekey.json", "mousekey2.json", "mouseadv.json", "mouselight.json",
                                        "mousemain.json"};

// The number at the end of a control name ("chk_MouseAdv_PDIEn3" -> 3); -1
// when there is none.
int TrailingNumber(const std::string& name) {
  // "chk_MouseAdv_PDIEn3": start steps back over "3", one digit, giving 3. A name ending in no
  // digit, or in more than three digits, gives -1, which also keeps stoi from overflowing.
  size_t end = name.size(), start = end;
  while (start > 0 && std::isdigit(static_cast<unsigned char>(name[start - 1]))) --start;
  if (start == end || end - start > 3) return -1;
  return std::stoi(name.substr(start));
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The top byte is forced to FF, which fromRgba reads as alpha, so 0x00112233 shows opaque.
QColor Argb(uint32_t colour) { return QColor::fromRgba(colour | 0xFF000000u); }

// Walks the QObject children recursively, keeping only ui::Control ones; the set collapses
// duplicate names.
void CollectNames(const ui::Control* c, std::set<std::string>& out) {
  if (!c) return;
  if (!c->GetName().empty()) out.insert(c->GetName());
  for (QObject* child : c->children())
    if (auto* control = dynamic_cast<const ui::Control*>(child)) CollectNames(control, out);
}

}  // namespace

MouseUI::MouseUI(ui::Window& wnd, TextFn text) : wnd_(wnd), text_(std::move(text)) { RebuildControlNames(); }

MouseUI::~MouseUI() = default;

void MouseUI::RebuildControlNames() {
  controls_.clear();
  // Without "ver_mousepage" the walk returns at once and only the mode item names are kept.
  CollectNames(wnd_.FindControl("ver_mousepage"), controls_);
  // The mode drop-down's items live in their own pop-up.
  for (int i = 0; i < profile::kLedModes; ++i) controls_.insert("led_mode_item" + std::to_string(i));
}

void MouseUI::SetDevice(const profile::MousePage::Device& device) {
  // Sound-reactive lighting belongs to the mouse it started on.
  if (SoundRunning()) sound_->Stop();
  page_.Reload(device);
  // Layout files and control names are redone only when the folder changes, so another device
  // sharing the folder keeps the applied layout.
  if (device.folder != layoutFolder_) {
    layoutFolder_ = device.folder;
    ApplyLayoutFiles();
    RebuildControlNames();
  }
  if (page_.source() == profile::ProfileSource::Factory)
    ShowMessage(
        "ProfileFromFactory",
        "The stored profile of this mouse could not be read. The factory profile is shown; Apply writes it.");
  else if (page_.source() == profile::ProfileSource::None)
    ShowMessage("ProfileMissing", "This mouse has no readable profile, so nothing can be written to it.");
  if (page_.ledJson() == profile::LedJsonResult::Missing)
    ShowMessage("Json Warn", "led.json cannot be opened.");
  Fill();
}

void MouseUI::Reload() {
  // Without a device (empty folder) there is nothing to reload.
  if (page_.device().folder.empty()) return;
  page_.Reload(page_.device());
  Fill();
}

void MouseUI::Refresh() { Fill(); }

void MouseUI::ApplyLayoutFiles() {
  for (const char* file : kLayoutFiles) {
    ui::CContainerAttributes layout;
    const std::string path = page_.device().folder + "/Position/" + file;
    // The callback warns for a file that cannot be opened; only a kOk result is applied, any other
    // keeps the layout in place.
    auto result = layout.Load(path, [this](const std::string& p) {
      log::Warning("layout file %s cannot be opened: the skin's layout stays", p.c_str());
      ShowMessage("Json Warn", "A layout file of this mouse cannot be opened.");
    });
    if (result == ui::CContainerAttributes::LoadResult::kOk) layout.Apply(wnd_);
  }
}

void MouseUI::ShowMessage(const std::string& textId, const std::string& fallback) {
  // Modeless: a missing file must not stop the page (or a test) in a loop.
  CMsgWnd::ShowModeless(&wnd_, text_("Tip", "Note"), text_(textId, fallback), text_("MessageOK", "OK"));
}

// --- showing the model --------------------------------------------------------

void MouseUI::Fill() {
  // While filling_ is set, OnNotify drops everything the controls raise as they are set.
  filling_ = true;
  FillKeys();
  FillDpi();
  FillLighting();
  FillSound();
  FillMouseBk();
  RefreshChanged();
  filling_ = false;
  // Run after filling_ is cleared, since syncing the worker can change the sound switch.
  UpdateSoundLighting();
  SyncSoundWorker();
}

void MouseUI::FillKeys() {
  const auto& config = page_.config();
  if (auto* list = wnd_.Find<ui::List>("btn_Mouse_SelProfile")) list->SelectItem(config.curporfile, false);
  for (int n = 0; n < kButtons; ++n) {
    const std::string text = page_.KeyText(n);
    if (ui::Control* c = wnd_.FindControl("btn_MouseKey_Click" + std::to_string(n))) c->SetText(text);
    // The hot spot on the picture names its button too: it opens the key
    // selection window, the row the full pop-up.
    if (ui::Control* c = wnd_.FindControl("btn_MouseKey_Mark" + std::to_string(n)))
      c->SetToolTip(text_("mp_key" + std::to_string(n), "Button " + std::to_string(n + 1)) + ": " + text);
  }
}

void MouseUI::FillDpi() {
  const auto& config = page_.config();
  for (int n = 0; n < profile::kDpiLevels; ++n) {
    const auto& level = config.dpiLevels[static_cast<size_t>(n)];
    const std::string id = std::to_string(n);
    if (ui::Control* c = wnd_.FindControl("chk_MouseAdv_PDIEn" + id)) c->Selected(level.enabled != 0, false);
    if (ui::Control* c = wnd_.FindControl("chk_MouseAdv_SelDPI" + id)) {
      c->SetText(page_.GearText(level.gear));
      c->SetEnabled(level.enabled != 0);
      c->Selected(n == config.cruseldpi, false);
    }
    if (ui::Control* c = wnd_.FindControl("btn_MouseAdv_Color" + id)) {
      c->SetBkColor(Argb(level.colour));
      c->SetEnabled(level.enabled != 0);
    }
  }
  // cruseldpi indexes dpiLevels unchecked, so it must lie within 0 to kDpiLevels - 1; the slider
  // shows the selected level's gear.
  const int gear = config.dpiLevels[static_cast<size_t>(config.cruseldpi)].gear;
  if (auto* slider = wnd_.Find<ui::Slider>("btn_MouseAdv_DpiSlider")) {
    slider->SetMaxValue(page_.GearMax());
    slider->SetValue(gear);
  }
  if (ui::Control* c = wnd_.FindControl("lab_MouseAdv_DpiSliderMax"))
    c->SetText("/" + page_.GearText(page_.GearMax()));
  if (ui::Control* c = wnd_.FindControl("lab_MouseAdv_DpiSliderValue")) c->SetText(page_.GearText(gear));
  // The option is found by the stored rate value in its name; a value with no matching control
  // selects nothing.
  if (ui::Control* c = wnd_.FindControl("opt_MouseUsbRate" + std::to_string(config.rateusbvalue)))
    c->Selected(true, false);
  if (ui::Control* c = wnd_.FindControl("btn_MouseAdv_FireCtrl")) c->SetValue(config.firevalue);
  if (ui::Control* c = wnd_.FindControl("lab_MouseAdv_FireValue"))
    c->SetText(std::to_string(config.firevalue));
}

void MouseUI::ShowSlotColour(ui::Control* button, uint32_t colour) {
  // The text colour of the first button shown is kept once and reused for every slot.
  if (!slotTextColour_) slotTextColour_ = button->GetTextColor();
  button->SetBkColor(Argb(colour));
  // For LED type 4 the text takes the background colour; other types keep the kept text colour.
  button->SetTextColor(page_.device().ledType == 4 ? Argb(colour) : *slotTextColour_);
}

void MouseUI::FillLighting() {
  const auto& config = page_.config();
  const auto& mode = page_.CurrentMode();
  auto show = [this](const std::string& name, bool visible) {
    if (ui::Control* c = wnd_.FindControl(name)) c->SetVisible(visible);
  };

  // The mode list offers the modes the model describes and offers.
  if (auto* combo = wnd_.Find<ui::Combo>("btn_MouseLed_LedMode")) {
    combo->RemoveAll();
    // selected is a position in the combo, not a mode number: with modes 0 and 2 shown and 1
    // hidden, curselmode 2 gives 1. A hidden current mode leaves -1.
    int selected = -1;
    for (int n = 0; n < profile::kLedModes; ++n) {
      const auto& m = page_.modes()[static_cast<size_t>(n)];
      if (!m.Shown()) continue;
      if (n == config.curselmode) selected = combo->GetCount();
      // The mode number rides as user data and is read back in OnNotify.
      combo->AddItem({"led_mode_item" + std::to_string(n), text_(m.name, m.name), std::to_string(n)});
    }
    combo->SelectItem(selected, false);
  }

  // Locked to the configuration: "ledforcfgEn" selected, "green_light" not, and the lighting tab
  // disabled.
  const bool lockedToCfg = config.BLedForCfgEn != 0;
  if (ui::Control* c = wnd_.FindControl("ledforcfgEn")) c->Selected(lockedToCfg, false);
  if (ui::Control* c = wnd_.FindControl("green_light")) c->Selected(!lockedToCfg, false);
  if (ui::Control* c = wnd_.FindControl("tab_light_page")) c->SetEnabled(!lockedToCfg);

  for (int n = 0; n < profile::kLedSlots; ++n) {
    const auto& slot = config.ledColors[static_cast<size_t>(n)];
    const std::string id = std::to_string(n);
    if (ui::Control* c = wnd_.FindControl("btn_MouseLed_ColVal" + id)) {
      ShowSlotColour(c, slot.colour);
      c->SetEnabled(page_.ColourButtonEnabled(n));
      c->SetVisible(mode.colourButton[static_cast<size_t>(n)]);
    }
    if (ui::Control* c = wnd_.FindControl("chk_MouseLed_ColEn" + id)) {
      c->Selected(slot.enabled != 0, false);
      c->SetVisible(mode.colourCheck[static_cast<size_t>(n)]);
    }
  }
  show("label_MouseLed_ColText", mode.colourText);

  if (auto* slider = wnd_.Find<ui::Slider>("slider_MouseLed_BrightVal")) {
    slider->SetMaxValue(page_.BrightMax());
    slider->SetValue(config.brightnessvalue);
  }
  if (auto* slider = wnd_.Find<ui::Slider>("slider_MouseLed_SpeedVal")) {
    slider->SetMaxValue(page_.SpeedMax());
    slider->SetValue(config.frequencyvalue);
  }
  if (ui::Control* c = wnd_.FindControl("label_MouseLed_BrightValText"))
    c->SetText(std::to_string(config.brightnessvalue));
  if (ui::Control* c = wnd_.FindControl("label_MouseLed_SpeedValText"))
    c->SetText(std::to_string(config.frequencyvalue));
  if (ui::Control* c = wnd_.FindControl("Chk_MouseLed_SymnetryVal")) c->Selected(config.issysmetry, false);

  show("label_MouseLed_BrightText", mode.brightText);
  show("slider_MouseLed_BrightVal", mode.brightSlider);
  show("label_MouseLed_BrightValText", mode.brightValue);
  show("label_MouseLed_SpeedText", mode.speedText);
  show("label_MouseLed_SpeedValText", mode.speedValue);
  show("slider_MouseLed_SpeedVal", mode.speedSlider);
  show("label_MouseLed_SymmeText", mode.symmetryText);
  show("Chk_MouseLed_SymnetryVal", mode.symmetry);
  show("label_MouseLed_DirtectText", mode.directionText);
  for (int d = 0; d < kDirections; ++d) {
    show(kDirectionNames[d], mode.direction[static_cast<size_t>(d)]);
    if (ui::Control* c = wnd_.FindControl(kDirectionNames[d])) c->Selected(d == config.directionsel, false);
  }
  if (ui::Control* c = wnd_.FindControl("gif_light2"))
    c->SetAttribute("bkimage", mode.gif.empty() ? "" : page_.device().folder + "/mouseled/" + mode.gif);
}

void MouseUI::FillSound() {
  ui::Control* tabSwitch = wnd_.FindControl("SoundOpt");
  // A skin (or model layout) without the switch offers no sound lighting,
  // and its profile then keeps the sound-wave block only if it had one.
  page_.config().soundWaveOffered = tabSwitch && tabSwitch->IsVisible();
  const auto& config = page_.config();
  // The sound tab shows only when sound is offered and the stored tab asks for it.
  const bool soundTab = config.soundWaveOffered && config.curTabType;
  if (auto* tab = wnd_.Find<ui::TabLayout>("tab_led_sound")) tab->SelectItem(soundTab ? 1 : 0);
  if (tabSwitch)
    tabSwitch->SetText(soundTab ? text_("light_mode", "Lighting modes") : text_("sound_mode", "Sound modes"));
  // Options 0 to 2 stand for sound modes 2 to 4, hence the "+ 2" in the text id; -1 shows the
  // prompt to pick one.
  const int option = page_.SoundModeOption();
  for (int n = 0; n < kSoundModes; ++n)
    if (ui::Control* c = wnd_.FindControl("opt_SoundMode" + std::to_string(n))) c->Selected(n == option, false);
  if (ui::Control* c = wnd_.FindControl("lab_SoundModeDesc"))
    c->SetText(option < 0 ? text_("mp_sound_pick", "Choose how the light follows the sound.")
                          : text_("mp_sound_desc" + std::to_string(option + 2), ""));
  // Mirrors whether the worker runs, not the stored switch.
  if (ui::Control* c = wnd_.FindControl("check_sound")) c->Selected(SoundRunning(), false);
}

void MouseUI::FillMouseBk() {
  // Read from Set.ini each time, so the choice is shared by all mice.
  const bool on = platform::Ini(kSetIni).GetInt("Set", "isCheckMouseBk") != 0;
  if (ui::Control* c = wnd_.FindControl("check_mouseBk")) c->Selected(on, false);
  const std::string picture =
      page_.device().folder + (on ? "/mouseled/LED_LightOn.png" : "/mouseled/LED_LightOff.png");
  if (ui::Control* c = wnd_.FindControl("gif_key2")) c->SetAttribute("bkimage", picture);
  if (ui::Control* c = wnd_.FindControl("label_mouseBk"))
    c->SetText(on ? text_("mouseBk_text2", "Shown with its light on.")
                  : text_("mouseBk_text", "Shown with its light off."));
}

void MouseUI::RefreshChanged() {
  const bool dirty = page_.dirty();
  if (ui::Control* c = wnd_.FindControl("lab_Mouse_Changed"))
    c->SetText(dirty ? text_("mp_changed", "Changed, not yet written to the mouse.") : lastApplyText_);
  // Revert is offered only with unsaved changes and no apply running.
  if (ui::Control* c = wnd_.FindControl("btn_Mouse_Revert")) c->SetEnabled(dirty && !page_.busy());
}

void MouseUI::UpdateSoundLighting() {
  if (sound_) sound_->SetLighting(page_.CopyLightingToSoundWave());
}

// --- notifications ---------------------------------------------------------------

void MouseUI::OnNotify(const ui::Notify& msg) {
  // Covers every notification raised while a fill sets controls.
  if (filling_) return;
  const std::string& name = msg.senderName;
  if (msg.Is(ui::notify::kClick)) {
    OnClick(name, msg.sender);
  } else if (msg.Is(ui::notify::kSelectChanged)) {
    OnSelectChanged(name, msg.sender);
  } else if (msg.Is(ui::notify::kValueChanged) || msg.type == "movevaluechanged") {
    OnValueChanged(name, static_cast<int>(msg.wParam));
  } else if (msg.Is(ui::notify::kItemSelect)) {
    if (name == "btn_Mouse_SelProfile") {
      page_.SelectProfile(static_cast<int>(msg.wParam));
      filling_ = true;
      FillKeys();
      filling_ = false;
    } else if (name == "btn_MouseLed_LedMode") {
      auto* combo = wnd_.Find<ui::Combo>(name);
      const ui::Combo::Item* item = combo ? combo->GetItem(static_cast<int>(msg.wParam)) : nullptr;
      // The user data turns back into a mode number; a missing item leaves the mode, yet the
      // lighting is refilled.
      if (item) page_.SelectLedMode(std::stoi(item->userData));
      filling_ = true;
      FillLighting();
      FillMouseBk();
      filling_ = false;
    }
  } else {
    // Other types skip the refresh below.
    return;
  }
  RefreshChanged();
  UpdateSoundLighting();
}

void MouseUI::OnClick(const std::string& name, ui::Control* sender) {
  (void)sender;
  if (name == "btn_Mouse_Apply") {
    Apply(false);
  } else if (name == "btn_Mouse_Revert") {
    page_.Revert();
    lastApplyText_.clear();
    Fill();
  } else if (name == "btn_Mouse_More") {
    OpenMoreMenu();
  } else if (name == "btn_MouseAdv_Sysproperties") {
    OpenSystemMouseSettings();
  } else if (StartsWith(name, "btn_MouseKey_Click")) {
    OpenKeyPopup(TrailingNumber(name), false);
  } else if (StartsWith(name, "btn_MouseKey_Mark")) {
    // A hot spot on the picture: the compact key selection window.
    OpenKeyPopup(TrailingNumber(name), true);
  } else if (StartsWith(name, "btn_MouseAdv_Color") || StartsWith(name, "btn_MouseLed_ColVal")) {
    OpenColourPicker(name);
  } else if (name == "green_light" || name == "ledforcfgEn") {
    // "ledforcfgEn" locks the lighting to the configuration, "green_light" unlocks it.
    page_.SetLedForCfg(name == "ledforcfgEn");
    if (ui::Control* c = wnd_.FindControl("tab_light_page")) c->SetEnabled(name != "ledforcfgEn");
  } else if (name == "SoundOpt") {
    OnSoundTab();
  } else if (name == "opt_MousePage_Keys" || name == "opt_MousePage_Adv" || name == "opt_MousePage_Light") {
    // Keys is tab 0, Adv 1, Light 2.
    SelectMousePageTab(name == "opt_MousePage_Keys" ? 0 : name == "opt_MousePage_Adv" ? 1 : 2);
  }
}

void MouseUI::OnSelectChanged(const std::string& name, ui::Control* sender) {
  // The sender's state after the change; a null sender counts as off.
  const bool on = sender && sender->IsSelected();
  const int n = TrailingNumber(name);
  if (StartsWith(name, "chk_MouseAdv_PDIEn")) {
    // A refused toggle is put back on the checkbox.
    if (!page_.ToggleDpiLevel(n) && sender) sender->Selected(true, false);  // the last level stays on
    filling_ = true;
    FillDpi();
    filling_ = false;
  } else if (StartsWith(name, "chk_MouseLed_ColEn")) {
    if (!page_.ToggleColourSlot(n) && sender) sender->Selected(true, false);
    filling_ = true;
    FillLighting();
    filling_ = false;
  } else if (StartsWith(name, "chk_MouseAdv_SelDPI") && on) {
    page_.SelectDpiLevel(n);
    filling_ = true;
    FillDpi();
    filling_ = false;
  } else if (StartsWith(name, "opt_MouseUsbRate") && on) {
    page_.SetPolling(n);
  } else if (on) {
    for (int d = 0; d < kDirections; ++d)
      if (name == kDirectionNames[d]) page_.SetDirection(d);
  }
  // Checked apart from the chain above; the names of the two chains do not overlap.
  if (name == "Chk_MouseLed_SymnetryVal") {
    page_.SetSymmetry(on);
  } else if (name == "check_mouseBk") {
    platform::Ini(kSetIni).WriteString("Set", "isCheckMouseBk", on ? "1" : "0");
    filling_ = true;
    FillMouseBk();
    filling_ = false;
  } else if (name == "check_sound") {
    OnSoundSwitch(on, sender);
  } else if (StartsWith(name, "opt_SoundMode") && on) {
    page_.SetSoundMode(n);
    // A running worker restarts with the new mode.
    if (SoundRunning()) sound_->Start(page_.config().curSoundMode);
    filling_ = true;
    FillSound();
    filling_ = false;
  }
}

void MouseUI::OnValueChanged(const std::string& name, int value) {
  // filling_ stays set so the SetValue calls below do not come back here.
  filling_ = true;
  if (name == "btn_MouseAdv_DpiSlider") {
    // SetDpiGear returns the gear it stored, which can differ from the dragged value; the slider
    // is moved to it and the selected level's label follows.
    const int gear = page_.SetDpiGear(value);
    if (ui::Control* c = wnd_.FindControl(name); c && c->GetValue() != gear) c->SetValue(gear);
    if (ui::Control* c = wnd_.FindControl("lab_MouseAdv_DpiSliderValue")) c->SetText(page_.GearText(gear));
    if (ui::Control* c = wnd_.FindControl("chk_MouseAdv_SelDPI" + std::to_string(page_.config().cruseldpi)))
      c->SetText(page_.GearText(gear));
  } else if (name == "btn_MouseAdv_FireCtrl") {
    // The stored fire value can differ from the dragged one; the slider is moved to match.
    const int fire = page_.SetFire(value);
    if (ui::Control* c = wnd_.FindControl(name); c && c->GetValue() != fire) c->SetValue(fire);
    if (ui::Control* c = wnd_.FindControl("lab_MouseAdv_FireValue")) c->SetText(std::to_string(fire));
  } else if (name == "slider_MouseLed_BrightVal") {
    const int v = page_.SetBrightness(value);
    if (ui::Control* c = wnd_.FindControl("label_MouseLed_BrightValText")) c->SetText(std::to_string(v));
  } else if (name == "slider_MouseLed_SpeedVal") {
    const int v = page_.SetSpeed(value);
    if (ui::Control* c = wnd_.FindControl("label_MouseLed_SpeedValText")) c->SetText(std::to_string(v));
  }
  filling_ = false;
}

// --- sound-reactive lighting ------------------------------------------------------

void MouseUI::OnSoundTab() {
  // curTabType true means the sound tab, so this is the tab being switched to.
  const bool toSound = !page_.config().curTabType;
  // Without audio the sound tab has nothing to follow: say so and stay.
  if (toSound && (!sound_ || !sound_->AudioAvailable())) {
    ShowMessage("SoundWarn", "Sound-reactive lighting is not available on this system.");
    return;
  }
  page_.SetSoundTab(toSound);
  // The lighting tab shows the mouse's own lighting; the switch stays
  // stored, so the sound tab starts it again.
  if (toSound && page_.config().curStartFlag)
    StartSound();
  else if (!toSound)
    StopSound();
  filling_ = true;
  FillSound();
  filling_ = false;
}

void MouseUI::OnSoundSwitch(bool on, ui::Control* sender) {
  // Stored first, then taken back below when the start fails.
  page_.SetSoundStarted(on);
  if (!on) {
    StopSound();
    return;
  }
  if (!StartSound()) {
    page_.SetSoundStarted(false);
    if (sender) sender->Selected(false, false);
    ShowMessage("SoundWarn", "Sound-reactive lighting is not available on this system.");
  }
}

bool MouseUI::StartSound() {
  // Without a worker or a profile nothing starts; audio is checked only when the worker is not
  // already running.
  if (!sound_ || page_.source() == profile::ProfileSource::None) return false;
  if (!SoundRunning() && !sound_->AudioAvailable()) return false;
  UpdateSoundLighting();
  // A stored mode outside 2-4 (none chosen yet) follows the sound without
  // driving the light until a mode is picked.
  sound_->Start(page_.config().curSoundMode);
  // Reports whether the worker runs after Start, not whether Start was called.
  return SoundRunning();
}

void MouseUI::StopSound() {
  if (SoundRunning()) sound_->Stop();
}

void MouseUI::SyncSoundWorker() {
  const auto& config = page_.config();
  // Wanted only when sound is offered, the sound tab is stored and the switch is stored on.
  const bool wanted = config.soundWaveOffered && config.curTabType && config.curStartFlag;
  if (wanted == SoundRunning()) {
    // Already in the wanted state: a running worker is given the stored mode again.
    if (wanted) sound_->Start(config.curSoundMode);  // the mode may have changed
    return;
  }
  if (wanted)
    StartSound();
  else
    StopSound();
  // A failed start shows unchecked while the stored switch stays on.
  if (ui::Control* c = wnd_.FindControl("check_sound")) c->Selected(SoundRunning(), false);
}

void MouseUI::SelectMousePageTab(int index) {
  if (auto* tab = wnd_.Find<ui::TabLayout>("tab_mousepage")) tab->SelectItem(index);
}

// --- pop-ups and actions -------------------------------------------------------------

void MouseUI::OpenKeyPopup(int button, bool compact) {
  // Ignored for an out-of-range button, during an apply, or without a profile.
  if (button < 0 || button >= kButtons || page_.busy() || page_.source() == profile::ProfileSource::None)
    return;
  const profile::KeyProfile* keys = page_.config().CurrentProfile();
  if (!keys) return;
  // The only left click of a profile other than the first: say what giving
  // it away means before the pop-up opens.
  int leftClicks = 0;
  // Counts left-click bindings over the whole profile; the warning is modeless, so the pop-up
  // still opens after it.
  for (const auto& [name, binding] : *keys) leftClicks += binding.keyValue == device::code::kLeftClick;
  auto it = keys->find(profile::ButtonName(button));
  if (it != keys->end() && it->second.keyValue == device::code::kLeftClick && leftClicks == 1 &&
      page_.config().curporfile != 0)
    ShowMessage("OnlyLeft",
                "This is the only left click of the profile. Without one the mouse cannot click.");

  std::unique_ptr<PopMouseKey> popup;
  if (compact)
    popup = std::make_unique<PopMouseKeySel>(page_, button, wnd_.Handle(), text_);
  else
    popup = std::make_unique<PopMouseKey>(page_, button, wnd_.Handle(), text_);
  if (!popup->Create(&wnd_, compact ? PopMouseKeySel::kTitle : "PopMouseKey", ui::Window::kToolWindow)) {
    log::Error("key pop-up: %s", popup->LoadError().c_str());
    return;
  }
  if (ui::Control* title = popup->FindControl("lab_PopKeyTitle"))
    title->SetText(text_("mp_key" + std::to_string(button), "Button " + std::to_string(button + 1)));
  // Set only while the pop-up's modal loop runs.
  keyPopup_ = popup.get();
  // Posted before the modal loop, so it is handled inside it.
  wnd_.PostMessage(ui::Message{kMsgPopupModal, 2, 0, {}});
  popup->CenterOver(wnd_.frameGeometry());
  popup->ShowModal();
  keyPopup_ = nullptr;
  popup.reset();
  // The pop-up is gone before the keys are refilled and the change label refreshed.
  OnPopSetValue();
}

void MouseUI::OnPopSetValue() {
  filling_ = true;
  FillKeys();
  filling_ = false;
  RefreshChanged();
}

void MouseUI::OpenColourPicker(const std::string& opener) {
  if (page_.busy() || page_.device().folder.empty()) return;
  const int n = TrailingNumber(opener);
  const bool dpi = StartsWith(opener, "btn_MouseAdv_Color");
  // "btn_MouseLed_ColVal3" is LED slot 3; the number must lie within the level or slot count of
  // its kind.
  if (n < 0 || n >= (dpi ? profile::kDpiLevels : profile::kLedSlots)) return;
  const uint32_t initial = dpi ? page_.config().dpiLevels[static_cast<size_t>(n)].colour
                               : page_.config().ledColors[static_cast<size_t>(n)].colour;
  // Kept for OnPopColorOk, which uses it when the picker reports an empty opener.
  colourOpener_ = opener;
  auto picker = std::make_unique<CPopColorWnd>(page_.device().folder, opener, 0, initial, wnd_.Handle());
  if (!picker->Create(&wnd_, CPopColorWnd::kTitle, ui::Window::kToolWindow)) {
    log::Error("colour picker: %s", picker->LoadError().c_str());
    return;
  }
  wnd_.PostMessage(ui::Message{kMsgPopupModal, 2, 0, {}});
  picker->CenterOver(wnd_.frameGeometry());
  picker->ShowModal();
}

void MouseUI::OnPopColorOk(const std::string& opener, uint32_t colour) {
  const std::string name = opener.empty() ? colourOpener_ : opener;
  const int n = TrailingNumber(name);
  // A name of neither kind returns before any refresh.
  if (StartsWith(name, "btn_MouseAdv_Color"))
    page_.SetDpiColour(n, colour);
  else if (StartsWith(name, "btn_MouseLed_ColVal"))
    page_.SetLedColour(n, colour);
  else
    return;
  if (ui::Control* c = wnd_.FindControl(name)) {
    // LED slot buttons go through ShowSlotColour so their text colour follows the LED type.
    if (StartsWith(name, "btn_MouseLed_ColVal"))
      ShowSlotColour(c, colour);
    else
      c->SetBkColor(Argb(colour));
  }
  RefreshChanged();
  UpdateSoundLighting();
}

void MouseUI::OpenMoreMenu() {
  ui::Menu* menu = ui::Menu::Create(&wnd_, "mouse_exmenu.xml");
  if (!menu) return;
  ui::Control* more = wnd_.FindControl("btn_Mouse_More");
  // Under the More button's bottom-left corner, or at the cursor without the button.
  QPoint at = more ? more->mapToGlobal(QPoint(0, more->height())) : QCursor::pos();
  menu->Popup(at);
}

void MouseUI::OnMenuItem(const std::string& item) {
  // No menu item acts during an apply or without a device.
  if (page_.busy() || page_.device().folder.empty()) return;
  if (item == "Import") {
    const QString path = QFileDialog::getOpenFileName(&wnd_, QString(), QString(), kProfileFilter);
    if (path.isEmpty()) return;
    profile::ImportStatus status = page_.Import(path.toStdString());
    if (status != profile::ImportStatus::Imported) {
      CMsgWnd::MessageBox(&wnd_, text_("Error", "Error"),
                          text_("ImportErr", "This file is not a profile of this mouse."), 0, {},
                          text_("MessageOK", "OK"));
      return;
    }
    // An imported profile is shown and then written at once.
    Fill();
    Apply(false);
  } else if (item == "Export") {
    QString path = QFileDialog::getSaveFileName(&wnd_, QString(), QString(), kProfileFilter);
    if (path.isEmpty()) return;
    // "a" becomes "a.Mouse.Config"; a name already ending in it is kept.
    if (!path.endsWith(".Mouse.Config")) path += ".Mouse.Config";
    if (!page_.Export(path.toStdString())) ShowMessage("ExportErr", "The profile could not be exported.");
  } else if (item == "Reset") {
    if (page_.Reset()) {
      lastApplyText_.clear();
      Fill();
      // Posted only when the reset succeeded.
      wnd_.PostMessage(ui::Message{kMsgMacroLibraryChanged, 1, 0, {}});
    }
  }
}

void MouseUI::OpenSystemMouseSettings() {
  // The desktop's own settings program, started directly: no shell.
  const QString desktop = QProcessEnvironment::systemEnvironment().value("XDG_CURRENT_DESKTOP").toUpper();
  struct Candidate {
    const char* desktop;
    const char* program;
    QStringList args;
  };
  const Candidate candidates[] = {{"GNOME", "gnome-control-center", {"mouse"}},
                                  {"KDE", "kcmshell6", {"kcm_mouse"}},
                                  {"KDE", "kcmshell5", {"mouse"}}};
  // Tried in order, so KDE tries kcmshell6 before kcmshell5; no match or no start ends at the
  // hint.
  for (const Candidate& c : candidates) {
    if (!desktop.contains(c.desktop)) continue;
    const QString exe = QStandardPaths::findExecutable(c.program);
    if (!exe.isEmpty() && QProcess::startDetached(exe, c.args)) return;
  }
  ShowMessage("SysMouseHint", "Open your desktop's settings and choose Mouse to change the pointer speed.");
}

// --- apply ------------------------------------------------------------------------------

void MouseUI::Apply(bool fix) {
  // Nothing before this test: a second click during an apply must not save
  // or tell anyone anything.
  if (page_.busy()) {
    log::Info("apply ignored: one is running");
    return;
  }
  // Both settings are read from Set.ini on each apply.
  const bool randomDelay = platform::Ini(kSetIni).GetInt("Macro", "UseRandomDelay") != 0;
  profile::ApplyPlan plan = page_.PrepareApply(randomDelay, fix);
  plan.request.verify = platform::Ini(kSetIni).GetInt("Set", "VerifyApplyEn") != 0;
  // The gateway hears the lighting as saved.
  if (plan.saved) wnd_.PostMessage(ui::Message{kMsgLightBroadcast, 0, 0, {}});
  // Any outcome but Start ends here; only Refused is told to the user.
  if (plan.outcome != profile::ApplyPlan::Outcome::Start) {
    if (plan.outcome == profile::ApplyPlan::Outcome::Refused)
      ShowMessage("ProfileMissing", "This mouse has no readable profile, so nothing can be written to it.");
    return;
  }
  wnd_.PostMessage(ui::Message{kMsgPopupModal, 2, 0, {}});
  device::ApplyDecision decision(
      [this, folder = page_.device().folder](uint16_t stamp) { return page_.QueueStamp(folder, stamp); });
  auto progress =
      std::make_unique<CapplyProgressWnd>(std::move(plan.request), std::move(decision), wnd_.Handle());
  // The default when the window cannot be created or reports no outcome.
  device::ApplyOutcome outcome;
  outcome.status = device::ApplyStatus::NoDevice;
  outcome.reason = "the progress window cannot be shown";
  if (progress->Create(&wnd_, CapplyProgressWnd::kTitle, ui::Window::kToolWindow)) {
    progress->CenterOver(wnd_.frameGeometry());
    // Posted before the modal loop, so the window starts the apply from inside it.
    progress->PostMessage(ui::Message{kMsgApplyStart, 0, 0, {}});
    progress->ShowModal();
    if (auto told = progress->Outcome()) outcome = *told;
  } else {
    log::Error("apply window: %s", progress->LoadError().c_str());
  }
  progress.reset();  // joins the apply thread, which has ended
  page_.ApplyEnded(outcome);
  // Only now is the library with its rebuilt usage on disk for the macro
  // page to read.
  if (plan.saved) wnd_.PostMessage(ui::Message{kMsgMacroLibraryChanged, 1, 0, {}});
  lastOutcome_ = outcome;
  if (page_.SaveFailed())
    ShowMessage("mp_save_failed",
                "The profile could not be saved on this computer; the changes stay marked.");
  // Every outcome is told, a skip too: the user must not wonder whether
  // anything happened.
  switch (outcome.status) {
    case device::ApplyStatus::Done:
      lastApplyText_ = text_("mp_applied", "Written to the mouse.");
      if (written_) written_();
      break;
    case device::ApplyStatus::Skipped:
      lastApplyText_ = text_("mp_skipped", "The mouse already holds this profile; nothing was written.");
      break;
    default:
      lastApplyText_ = text_("mp_apply_failed", "Writing to the mouse failed: ");
      // The language file cannot keep a trailing blank after a plain colon.
      if (!lastApplyText_.empty() && lastApplyText_.back() == ':') lastApplyText_ += ' ';
      lastApplyText_ += device::ApplyStatusText(outcome.status);
      // Which block and why, or which addresses read back wrong.
      if (outcome.status == device::ApplyStatus::TransferFailed ||
          outcome.status == device::ApplyStatus::VerifyFailed)
        lastApplyText_ += " (" + outcome.reason + ")";
      ShowMessage("mp_apply_failed_box", lastApplyText_);
      break;
  }
  log::Info("apply from the page: %s", device::ApplyStatusText(outcome.status));
  RefreshChanged();
}

bool MouseUI::OnDeviceDpiLevel(int level, int button) {
  // Whether the device's level was recorded; the DPI controls are refilled either way.
  const bool recorded = page_.DeviceDpiLevel(level, button);
  filling_ = true;
  FillDpi();
  filling_ = false;
  UpdateSoundLighting();
  return recorded;
}

int MouseUI::OnProgramDpiKey(int code) {
  const int level = page_.StepDpiLevel(code);
  // A code that moves no level returns -1 and refills nothing.
  if (level < 0) return -1;
  filling_ = true;
  FillDpi();
  filling_ = false;
  UpdateSoundLighting();
  return level;
}

bool MouseUI::OnDeviceProfile(int profileIndex, int button) {
  const bool recorded = page_.DeviceProfile(profileIndex, button);
  filling_ = true;
  FillKeys();
  filling_ = false;
  return recorded;
}

void MouseUI::OnLinkLighting(const std::string& folder, const io::src::LightingState& lighting) {
  // Link lighting acts only on the mouse shown here and only with a profile.
  if (folder != page_.device().folder || page_.source() == profile::ProfileSource::None) return;
  PutLinkLighting(lighting, page_.config());
  filling_ = true;
  FillLighting();
  FillMouseBk();
  filling_ = false;
  UpdateSoundLighting();
}

void MouseUI::OnLedKey(int slot) {
  // Only "LED Mode" (21) moves on; "LED On/Off" (16) arrives the same way
  // and must leave the chosen mode alone.
  const auto& feature = page_.feature();
  const profile::KeyProfile* keys = page_.config().CurrentProfile();
  if (!keys) return;
  // The first capability button mapped to this slot decides; when its binding is not the LED mode
  // code nothing changes.
  for (int j = 0; j < device::kCapabilityButtons; ++j) {
    if (feature.KeyMap[static_cast<size_t>(j)] != slot) continue;
    auto it = keys->find(profile::ButtonName(j));
    if (it == keys->end() || it->second.keyValue != kLedModeCode) return;
    page_.DeviceLedMode(page_.NextLedMode());
    filling_ = true;
    FillLighting();
    FillMouseBk();
    filling_ = false;
    UpdateSoundLighting();
    return;
  }
}

bool MouseUI::ConfirmDiscard() {
  // Nothing to lose returns true without asking; otherwise true only when the user picks button 1,
  // "Drop changes".
  if (!page_.dirty() || page_.source() == profile::ProfileSource::None) return true;
  return CMsgWnd::MessageBox(&wnd_, text_("Tip", "Note"),
                             text_("mp_discard", "Your changes are not written to the mouse yet. Drop them?"),
                             1, text_("mp_discard_yes", "Drop changes"), text_("msg_cancel", "Cancel")) == 1;
}

}  // namespace pelmora::app
