/*
 * A settings dialog that mirrors flags from res/Set.ini into check controls and writes each toggle
 * straight back through SetFlag. Notify dispatches clicks by sender name. Tab buttons switch pages
 * of tab_setting and refresh that page's content. Option buttons flip a cached bool and then
 * persist it. Device and phone buttons go to helpers. Device data comes from the main window's
 * Finder and SelDevice. Each phone row keeps its record as JSON userdata, which OnDeletePhone
 * reads back. HandleCustomMessage handles three messages: the close, the phone-list change this
 * window posts to itself, and device-state news.
 */
#include "app/setting_wnd.h"

#include <QGuiApplication>

#include "app/app_messages.h"
#include "app/autostart.h"
#include "app/language.h"
#include "app/main_wnd.h"
#include "app/safe_open.h"
#include "app/setting_dev_progress.h"
#include "device/device_table.h"
#include "log/log.h"
#include "net/link_host.h"
#include "net/phone_list.h"
#include "platform/ini.h"
#include "platform/input_sink.h"
#include "platform/realtime.h"
#include "ui/combo.h"
#include "ui/container.h"
#include "ui/control.h"
#include "ui/find_in.h"
#include "ui/list.h"

namespace pelmora::app {
namespace {
// The path is relative, so it resolves against the process's working directory. Each read and
// write below builds a new platform::Ini rather than keeping one open.
constexpr const char* kSetIni = "res/Set.ini";

// These are tab positions: they are passed to SelectItem and compared with GetCurSel on
// tab_setting.
enum Page { kGeneral = 0, kDevices = 1, kLighting = 2, kAbout = 3, kPhones = 4 };

using ui::FindIn;
}  // namespace

// redPoint_ is stored once and only decides whether the two red point controls are shown.
Setting::Setting(CQ630MainWnd& main, bool redPoint, std::string exePath, std::string autostartDir)
    : main_(main), redPoint_(redPoint), exePath_(std::move(exePath)), autostartDir_(std::move(autostartDir)) {}

void Setting::InitWindow() {
  // PELMORA_VERSION is joined to the literal at compile time; a skin without this label simply
  // gets no version text.
  if (ui::Control* v = FindControl("lab_set_version")) v->SetText("Version " PELMORA_VERSION);
}

std::optional<std::string> Setting::QueryControlText(const std::string& textId, const std::string&) {
  // The control class argument is ignored. Every id is looked up in OthersUI of the main window's
  // current language, so a language switch shows up on the next query.
  return FindText(main_.Language().OthersUI, textId);
}

void Setting::Select(const char* name, bool on) {
  // Names with no matching control are silently skipped, so a skin may leave out any option.
  if (ui::Control* c = FindControl(name)) c->Selected(on, false);
}

void Setting::SetFlag(const char* key, bool value) {
  // Booleans are stored as 1 or 0 under [Set]; the readers treat any nonzero value as true.
  platform::Ini(kSetIni).WriteInt("Set", key, value ? 1 : 0);
}

// Overwrites every cached general flag with the ini's current values and pushes them to the
// controls. It runs on window init and again each time the General tab is clicked.
void Setting::ReadGeneral() {
  platform::Ini set(kSetIni);
  dpiPop_ = set.GetInt("Set", "DpiPopEn") != 0;
  autoOpen_ = set.GetInt("Set", "AutomaticallyOpenEn") != 0;
  autoHide_ = set.GetInt("Set", "AutomaticallyHideEn") != 0;
  overallLight_ = set.GetInt("Set", "OverallLightControlEn") != 0;
  play_ = set.GetInt("Set", "PlayEn") != 0;
  // An integer index; OnWindowInit turns it into a language file code to pick the combo item.
  language_ = set.GetInt("Set", "Language");
  Select("opt_play", play_);
  Select("opt_automaticallyOpen", autoOpen_);
  Select("opt_automaticallyHide", autoHide_);
  // Auto-hide depends on autostart: its box is disabled while autoOpen_ is false, matching the
  // click handler.
  if (ui::Control* hide = FindControl("opt_automaticallyHide")) hide->SetEnabled(autoOpen_);
  Select("opt_dpipopck", dpiPop_);
  // The realtime choice is read from the platform layer, not from the ini, although a click also
  // writes RealtimeEn.
  realtime_ = platform::RealtimeEnabled();
  Select("opt_realtime", realtime_);
  // false: no restart hint when the page is only being shown.
  ShowRealtimeState(false);
  verifyApply_ = set.GetInt("Set", "VerifyApplyEn") != 0;
  Select("opt_verifyapply", verifyApply_);
  ShowSessionNotes();
}

// What this session allows: Alt+P and the DPI notice need X11, and the way
// software macros type decides what other programs may do too.
void Setting::ShowSessionNotes() {
  // Unknown ids become an empty string, so a missing translation gives an empty note instead of an
  // error.
  auto text_of = [this](const std::string& textId) {
    return FindText(main_.Language().OthersUI, textId).value_or("");
  };
  if (ui::Control* note = FindControl("lab_session_note")) {
    std::string text;
    // The Wayland note takes precedence. The hotkey note is used only outside Wayland, with the
    // main window's problem text and a period appended. When neither applies, the label is hidden.
    if (QGuiApplication::platformName() == "wayland")
      text = text_of("set_wayland_note");
    else if (!main_.HotKeyProblem().empty())
      text = text_of("set_hotkey_note") + " " + main_.HotKeyProblem() + ".";
    note->SetText(text);
    note->SetVisible(!text.empty());
  }
  if (ui::Control* note = FindControl("lab_playback_note")) {
    // kNone keeps this default id.
    const char* id = "set_play_none";
    switch (platform::LikelyInputBackend()) {
      case platform::InputBackend::kUinput: id = "set_play_uinput"; break;
      case platform::InputBackend::kXTest: id = "set_play_xtest"; break;
      case platform::InputBackend::kNone: break;
    }
    note->SetText(text_of(id));
  }
}

// What the timing-critical threads got, in words, with the system's detail.
void Setting::ShowRealtimeState(bool changed) {
  ui::Control* label = FindControl("lab_realtime_state");
  if (!label) return;
  const platform::RealtimeResult got = platform::RealtimeObtained();
  // Stays set_rt_none for kNone.
  const char* id = "set_rt_none";
  switch (got.level) {
    case platform::RealtimeLevel::kRealtime: id = "set_rt_realtime"; break;
    case platform::RealtimeLevel::kNice: id = "set_rt_nice"; break;
    case platform::RealtimeLevel::kOff: id = "set_rt_off"; break;
    case platform::RealtimeLevel::kNone: break;
  }
  auto text_of = [this](const std::string& textId) {
    return FindText(main_.Language().OthersUI, textId).value_or("");
  };
  // Built as "<set_rt_now> <level text>", then " (<how>)" when the platform gave a detail, then "
  // <set_rt_restart>" when changed. Example: kNice with an empty how and changed false gives only
  // the first two parts.
  std::string text = text_of("set_rt_now") + " " + text_of(id);
  if (!got.how.empty()) {
    text += " (";
    text += got.how;
    text += ")";
  }
  // Only the opt_realtime click passes true.
  if (changed) {
    text += " ";
    text += text_of("set_rt_restart");
  }
  label->SetText(text);
}

void Setting::OnWindowInit() {
  // Must run first: the combo match below needs language_ loaded from the ini.
  ReadGeneral();
  if (ui::Control* red = FindControl("setting_red_point")) red->SetVisible(redPoint_);
  if (auto* combo = Find<ui::Combo>("btn_language")) {
    const std::string code = LanguageFileCode(language_);
    // Items match when their name equals the language file code. If none matches, the combo keeps
    // its selection; if several match, the last one wins.
    for (int i = 0; i < combo->GetCount(); ++i)
      if (combo->GetItem(i)->name == code) combo->SelectItem(i, false);
  }
  ShowPhoneOption();
  BecomeTextSource();
}

bool Setting::PhoneLinkable() const {
  const int sel = main_.SelDevice();
  auto& finder = main_.Finder();
  // SelDevice may be negative or past Finder's rows; both mean no phone link.
  if (sel < 0 || static_cast<size_t>(sel) >= finder.RowCount()) return false;
  const auto& row = finder.Row(static_cast<size_t>(sel));
  // The device must both exist and report phone-link capability.
  return row.Exist != 0 && row.PhoneLinkCapable != 0;
}

void Setting::ShowPhoneOption() {
  if (ui::Control* phone = FindControl("opt_phone")) phone->SetVisible(PhoneLinkable());
}

void Setting::Notify(const ui::Notify& msg) {
  const std::string& name = msg.senderName;
  if (msg.Is(ui::notify::kWindowInit)) {
    OnWindowInit();
    return;
  }
  if (msg.Is(ui::notify::kItemSelect) && name == "btn_language") {
    auto* combo = Find<ui::Combo>("btn_language");
    // Covers a missing combo and a null current item; in both cases no message is sent, but
    // update() still runs.
    if (const auto* item = combo ? combo->GetItem(combo->GetCurSel()) : nullptr)
      main_.SendMessage(ui::Message{kMsgChangeLanguage, 0, 0, item->name});
    update();
    return;
  }
  // Everything below reacts to clicks only.
  if (!msg.Is(ui::notify::kClick)) return;

  // When the tab layout is missing, page switches are skipped but each page's refresh still runs.
  auto* tab = Find<ui::TabLayout>("tab_setting");
  if (name == "btn_close") {
    Close(0);
  } else if (name == "opt_routine") {
    if (tab) tab->SelectItem(kGeneral);
    ReadGeneral();
  } else if (name == "opt_hard") {
    if (tab) tab->SelectItem(kDevices);
    BuildDevicePage();
  } else if (name == "opt_more") {
    if (tab) tab->SelectItem(kLighting);
    // The Lighting page re-reads its two flags from the ini every time it is opened.
    overallLight_ = platform::Ini(kSetIni).GetInt("Set", "OverallLightControlEn") != 0;
    play_ = platform::Ini(kSetIni).GetInt("Set", "PlayEn") != 0;
    Select("opt_lightmode", overallLight_);
    Select("opt_play", play_);
  } else if (name == "opt_about") {
    if (tab) tab->SelectItem(kAbout);
    if (ui::Control* red = FindControl("setting_about_red_point")) red->SetVisible(redPoint_);
  } else if (name == "opt_phone") {
    if (tab) tab->SelectItem(kPhones);
    FillPhoneList();
  } else if (name == "opt_automaticallyOpen") {
    autoOpen_ = !autoOpen_;
    // Turning autostart off also clears auto-hide, and both flags are then written, so this path
    // never stores hide on with open off.
    if (!autoOpen_) {
      autoHide_ = false;
      Select("opt_automaticallyHide", false);
    }
    if (ui::Control* hide = FindControl("opt_automaticallyHide")) hide->SetEnabled(autoOpen_);
    // The autostart entry is rewritten from the cached flags before the ini is updated.
    UpdateAutostart();
    SetFlag("AutomaticallyOpenEn", autoOpen_);
    SetFlag("AutomaticallyHideEn", autoHide_);
  } else if (name == "opt_automaticallyHide") {
    autoHide_ = !autoHide_;
    UpdateAutostart();
    SetFlag("AutomaticallyHideEn", autoHide_);
  } else if (name == "opt_dpipopck") {
    dpiPop_ = !dpiPop_;
    SetFlag("DpiPopEn", dpiPop_);
  } else if (name == "opt_realtime") {
    // Threads that run now keep their scheduling; the next apply and the
    // next start follow the new choice.
    realtime_ = !realtime_;
    SetFlag("RealtimeEn", realtime_);
    // Tells the platform layer, which ReadGeneral queries instead of the ini.
    platform::SetRealtimeEnabled(realtime_);
    ShowRealtimeState(true);
  } else if (name == "opt_verifyapply") {
    verifyApply_ = !verifyApply_;
    SetFlag("VerifyApplyEn", verifyApply_);
  } else if (name == "opt_play") {
    play_ = !play_;
    SetFlag("PlayEn", play_);
  } else if (name == "opt_lightmode") {
    overallLight_ = !overallLight_;
    SetFlag("OverallLightControlEn", overallLight_);
  } else if (name.find("link_") != std::string::npos) {
    OpenTarget(platform::Ini(kSetIni).GetString("Set", name));
  } else if (name == "btn_update") {
    main_.SendMessage(ui::Message{kMsgStartUpdater, 1, 0, {}});
    // The window closes right after asking the main window to start the updater.
    Close(0);
  } else if (name == "DeleteButton") {
    // sender is the clicked DeleteButton of one phone row.
    OnDeletePhone(msg.sender);
  } else if (name.find("btn_display") != std::string::npos) {
    OnDeviceButton(name);
  }
}

intptr_t Setting::HandleCustomMessage(const ui::Message& msg, bool& handled) {
  switch (msg.id) {
    case ui::WM_CLOSE:
      // The main window looks at the devices again once we are gone.
      main_.PostMessage(ui::Message{kMsgJumpDev, 0, 0, {}});
      return 0;
    // Posted by OnDeletePhone after each delete, among other senders.
    case io::src::kMsgPhoneListChanged:
      FillPhoneList();
      handled = true;
      return 0;
    case kMsgDeviceState: {
      // wParam 1 means the selected device is absent. The phone option is then hidden, and an open
      // phone page falls back to General with its tab button selected. Any other value re-checks
      // linkability.
      const bool absent = msg.wParam == 1;
      ui::Control* phone = FindControl("opt_phone");
      if (absent) {
        if (phone) phone->SetVisible(false);
        auto* tab = Find<ui::TabLayout>("tab_setting");
        if (tab && tab->GetCurSel() == kPhones) {
          Select("opt_routine", true);
          tab->SelectItem(kGeneral);
        }
      } else {
        ShowPhoneOption();
      }
      handled = true;
      return 0;
    }
    default:
      // Other messages are left unhandled.
      return 0;
  }
}

void Setting::UpdateAutostart() {
  const std::string softName = platform::Ini(kSetIni).GetString("Set", "SoftName");
  // An empty autostartDir_ falls back to the session folder given by AutostartDir().
  const std::string dir = autostartDir_.empty() ? AutostartDir() : autostartDir_;
  // A zero result is logged as a failure. The cached flags and ini writes still go ahead in the
  // caller.
  if (SetAutostart(autoOpen_, softName, autoHide_, exePath_, dir) == 0)
    log::Error("autostart entry not changed");
}

// --- devices ----------------------------------------------------------------

void Setting::BuildDevicePage() {
  auto* page = Find<ui::Container>("setting_layout_device");
  if (!page) return;
  // Buttons are rebuilt from the Finder rows and the devices present now.
  BuildDeviceButtons(*page, main_.Finder(), main_.PresentDevices());
  // The selected device stands out.
  if (ui::Control* sel = FindControl("btn_display" + std::to_string(main_.SelDevice())))
    sel->SetAttribute("normalimage", sel->GetAttribute("hotimage"));
}

void Setting::OnDeviceButton(const std::string& name) {
  int index = -1;
  try {
    // Example: "btn_display12" yields 12. A suffix with no leading number makes stoi throw, and
    // the click is ignored; "3x" parses as 3.
    index = std::stoi(name.substr(std::string("btn_display").size()));
  } catch (...) {
    return;
  }
  // Out-of-range indexes are rejected before the main window is told of a change.
  if (index < 0 || static_cast<size_t>(index) >= main_.Finder().RowCount()) return;
  main_.PrepareDeviceChange(index);
  // ShowModal blocks until the progress window closes. The device page and phone option are
  // rebuilt afterwards, even when Create failed, because the selected device may have changed.
  settingDevChangeProgress progress(main_.Handle(), name);
  if (progress.Create(this, settingDevChangeProgress::kTitle, ui::Window::kToolWindow)) {
    progress.CenterWindow();
    progress.ShowModal();
  } else {
    log::Error("device change window: %s", progress.LoadError().c_str());
  }
  BuildDevicePage();
  ShowPhoneOption();
}

// --- phones -------------------------------------------------------------------

std::string Setting::PhoneListPath() const {
  const int sel = main_.SelDevice();
  auto& finder = main_.Finder();
  // An empty path means no valid selection; FillPhoneList then shows no rows.
  if (sel < 0 || static_cast<size_t>(sel) >= finder.RowCount()) return {};
  // The path is relative to the working directory and built from the selected row's DevFolder.
  return "./res/DodazAzev/" + finder.Row(static_cast<size_t>(sel)).DevFolder + "/phoneInfo.json";
}

void Setting::FillPhoneList() {
  auto* list = Find<ui::List>("RecordDpiList");
  if (!list) return;
  // Cleared first so a refill replaces rows instead of appending duplicates.
  list->RemoveAll();
  io::src::Json phones = io::src::Json::array();
  const std::string path = PhoneListPath();
  // An empty path skips the read. A failed read resets phones to an empty array, so partly read
  // content is never shown.
  if (!path.empty() && !io::src::ReadPhoneList(path, phones)) phones = io::src::Json::array();
  int rows = 0;
  for (const auto& phone : phones) {
    const auto info = io::src::GetString(phone, "phoneInfo");
    const auto openId = io::src::GetString(phone, "openId");
    // Records that lack either string are skipped and not counted.
    if (!info || !openId) continue;
    ui::Control* row = list->AddFromFragment("listphone.xml");
    // If a row cannot be built from the fragment, filling stops; the rows made so far decide
    // whether nophone is shown.
    if (!row) break;
    if (ui::Control* id = FindIn(row, "RecordId")) id->SetText(*info);
    // The row remembers its record, so a refill between showing and
    // clicking cannot make it delete another phone.
    if (ui::Control* del = FindIn(row, "DeleteButton")) {
      del->SetAttribute("userdata", io::src::Compact({{"openId", *openId}, {"phoneInfo", *info}}));
    }
    ++rows;
  }
  // The nophone label shows exactly when no row was added.
  if (ui::Control* none = FindControl("nophone")) none->SetVisible(rows == 0);
  ui::ReloadText();
}

void Setting::OnDeletePhone(ui::Control* button) {
  if (!button) return;
  std::string error;
  const auto record = io::src::ParseJson(button->GetUserData(), error);
  // Unparsable userdata ends the click with no removal and no refill.
  if (!record) return;
  const std::string openId = io::src::GetString(*record, "openId").value_or("");
  // Missing fields become empty strings and are passed on to RemovePhone as they are.
  const std::string info = io::src::GetString(*record, "phoneInfo").value_or("");
  const std::string path = PhoneListPath();
  // Written tells the main window the openId; Unchanged stays silent; any other status is logged.
  // A refill is posted in every case that reaches here.
  const auto status = io::src::RemovePhone(path, openId, info);
  if (status == io::src::PhoneListStatus::Written)
    main_.PostMessage(ui::Message{kMsgPhoneDeleted, 0, 0, openId});
  else if (status != io::src::PhoneListStatus::Unchanged)
    log::Error("phone list <%s>: the phone could not be removed", path.c_str());
  // The click came from a row that the refill deletes: refill afterwards.
  PostMessage(ui::Message{io::src::kMsgPhoneListChanged, 0, 0, {}});
}

}  // namespace pelmora::app
