// The main window's life: construction, InitWindow, the "windowinit"
// start-up, the language, the tray icon, the worker messages and shutdown.

#include "app/main_wnd.h"

#include <QCoreApplication>
#include <QFontMetrics>

#include "app/app_link_host.h"
#include "app/app_messages.h"
#include "app/autostart.h"
#include "app/macro_ui.h"
#include "app/mouse_ui.h"
#include "app/msg_wnd.h"
#include "app/pop_push.h"
#include "device/commands.h"
#include "app/device_events.h"
#include "log/log.h"
#include "macro/keyboard_layout.h"
#include "net/link_service.h"
#include "platform/ini.h"
#include "platform/input_sink.h"
#include "platform/lock_session.h"
#include "platform/realtime.h"
#include "profile/dpi_level_text.h"
#include "sound/sound_wave.h"
#include "sound/spectrum_view.h"
#include "ui/container.h"
#include "ui/control.h"
#include "ui/label.h"
#include "ui/layout_file.h"
#include "ui/tray_icon.h"

namespace pelmora::app {
namespace {
constexpr const char* kSetIni = "res/Set.ini";
constexpr const char* kTrayIcon = "skin/app/tray.png";
}  // namespace

CQ630MainWnd::CQ630MainWnd(hid::Bus& bus, MainWndOptions options)
    : bus_(bus), options_(std::move(options)), bindings_(std::make_unique<profile::ProfileBindings>()) {
  // The mouse page's skin places the spectrum view by its class name.
  sound::CSpectrumViewUI::Register();
}

CQ630MainWnd::~CQ630MainWnd() {
  Handle()->Release();
  sound_.reset();
  link_.reset();
  bus_.Watch({});
  events_.reset();
}

void CQ630MainWnd::InitWindow() {
  log::Log::Instance().setLogPath("TestLog", false);

  push_ = new CPopPush();
  if (!push_->Create(nullptr, "", ui::Window::kToolWindow | ui::Window::kTopMost)) {
    log::Error("push window: %s", push_->LoadError().c_str());
    delete push_;
    push_ = nullptr;
  }

  platform::Ini set(kSetIni);
  languageIndex_ = set.GetInt("Set", "Language");
  platform::LoadRealtimeSetting(kSetIni);
  // Lines of at most 199 characters with a value count.
  for (const auto& [name, value] : set.GetSectionPairs("PublicLed"))
    if (!value.empty() && name.size() + value.size() + 1 <= 199)
      publicLed_[name] = platform::Ini::ParseInt(value);
  fonts_.Load("res/Language/ExFont.json");
  ApplyLanguage(languageIndex_);

  if (ui::Control* red = FindControl("mainwnd_red_point")) red->SetVisible(false);
  CreateMacroPage();

  mouseUI_ = std::make_unique<MouseUI>(*this, [this](const std::string& id, const std::string& fallback) {
    if (auto text = FindText(language_.MouseUI, id)) return *text;
    if (auto text = FindText(language_.PublicLedUI, id)) return *text;
    if (auto text = FindText(language_.Mouse, id)) return *text;
    return FindText(language_.OthersUI, id).value_or(fallback);
  });
  // The listener acts on the buttons just written, not on those of the selection.
  mouseUI_->SetOnWritten([this] {
    if (IsPresent(selDevice_)) bindings_->ReloadLater(selDevice_, mouseUI_->page().device().folder);
  });

  if (options_.systemIntegration) {
    // Recorded and assigned keys are named after the desktop's layout.
    macro::KeyboardLayout::Current().UseSession();
    bool open = set.GetInt("Set", "AutomaticallyOpenEn") != 0;
    // Asked to stay off: only an entry of ours is removed; none there is fine.
    SetAutostart(open, set.GetString("Set", "SoftName"), set.GetInt("Set", "AutomaticallyHideEn") != 0,
                 options_.exePath, options_.autostartDir.empty() ? AutostartDir() : options_.autostartDir);
  }
}

void CQ630MainWnd::OnWindowInit() {
  // Layout file of the home page: positions and pictures cut per model.
  ui::CContainerAttributes home;
  if (home.Load("./res/Home/Home.json", ui::ShowJsonOpenFailedBox) ==
      ui::CContainerAttributes::LoadResult::kOk)
    home.Apply(*this);

  if (options_.listenToDevices) {
    std::unique_ptr<platform::InputSink> sink = platform::OpenInputSink();
    if (!sink) log::Warning("no input sink: software macros cannot type");
    events_ = std::make_unique<DeviceEvents>(*this, *bindings_, std::move(sink));
    events_->Start();
    log::Info("创建MacroSendThd线程");
    log::Info("创建SoftWareMacroSendThd线程");
    CreateSoundWorker();
    if (mouseUI_) mouseUI_->SetSoundWave(sound_.get());
  }

  hidden_ = options_.commandLine == "-silent";

  OnInitFindDev();
  log::Info("windowinit OnInitFindDev");

  selDevice_ = ChooseStartDevice();
  oldDevice_ = selDevice_;
  ClickDevice("ClickDevice", selDevice_);

  JumpDev();
  log::Info("windowinit JumpDev");
  // Once the devices are known, so the state the link tells on opening is
  // true from the first message.
  StartLink();

  UpdateDevResponThread();
  log::Info("windowinit UpdateDevResponThread");

  // Without a device the empty page JumpDev chose stays.
  if (auto* tab = Find<ui::TabLayout>("tab_main"); tab && !present_.empty()) tab->SelectItem(0);
  if (ui::Control* opt = FindControl("btn_Null")) {
    opt->Selected(true, false);
    opt->SetVisible(true);
  }
  if (IsPresent(selDevice_)) device::SetCurrentHandle(finder_->Row(static_cast<size_t>(selDevice_)).hDevWr);
  PostMessage(ui::Message{kMsgSilentStart, 0, 0, {}});

  if (options_.systemIntegration) {
    StartRawInput();
    std::string why;
    hotKeyOk_ = hotKey_.Register(
        [handle = Handle()] {
          handle->Post(ui::Message{ui::WM_HOTKEY, kHotKeyId, 0, {}});
        },
        why);
    if (hotKeyOk_) {
      log::Info("RegisterHotKey Success");
    } else {
      log::Error("RegisterHotKey Error");
      log::Info("Alt+P not available: %s", why.c_str());
      hotKeyWhy_ = why;
    }
  }
}

void CQ630MainWnd::OnInitFindDev() {
  if (!finder_) {
    finder_ = std::make_unique<device::FindDev>(bus_, ".");
    // Arrivals and removals come from the bus's thread: hand them over.
    bus_.Watch([handle = Handle()](const hid::ChangeEvent& event) {
      uintptr_t kind =
          event.kind == hid::ChangeKind::Arrival ? ui::DBT_DEVICEARRIVAL : ui::DBT_DEVICEREMOVECOMPLETE;
      handle->Post(ui::Message{ui::WM_DEVICECHANGE, kind, 0, event});
    });
  }
  finder_->LoadDeviceList();
  LoadKinds();
}

void CQ630MainWnd::LoadKinds() {
  platform::Ini set(kSetIni);
  std::vector<DeviceKind> kinds;
  for (const auto& row : finder_->Devices()) {
    if (row.ChipString.empty()) continue;
    bool known = false;
    for (const auto& k : kinds) known = known || k.chip == row.ChipString;
    if (known) continue;
    DeviceKind kind;
    kind.chip = row.ChipString;
    kind.enabled = set.GetInt("Device", kind.chip + "En") != 0;
    if (kind.enabled) kind.index = set.GetInt("Device", kind.chip);
    kinds.push_back(kind);
  }
  kinds_ = std::move(kinds);
}

int CQ630MainWnd::ChooseStartDevice() const {
  int chosen = 0;
  bool found = false;
  for (const auto& kind : kinds_) {
    if (!found && kind.enabled && IsPresent(kind.index)) {
      chosen = kind.index;
      found = true;
    }
  }
  int cur = platform::Ini(kSetIni).GetInt("Device", "curDeviceID");
  if (IsPresent(cur)) {
    const DeviceKind* kind = KindOf(cur);
    if (kind && kind->enabled) chosen = cur;
  }
  return chosen;
}

void CQ630MainWnd::UpdateDevResponThread() {
  if (!events_ || !IsPresent(selDevice_)) return;
  const auto& row = finder_->Row(static_cast<size_t>(selDevice_));
  device::ListenTarget target;
  target.row = selDevice_;
  target.devType = row.DevType;
  target.isStore = row.IsStore;
  target.deviceFolder = device::ResourceFolder(row);
  // The listener acts on what the newly selected mouse's profile binds.
  bindings_->Reload(selDevice_, target.deviceFolder);
  target.hDevRd = row.hDevRd;
  target.hDevWr = row.hDevWr;
  if (row.hDevRd && row.hDevRd->Info().inputReportLength > 0)
    target.inputReportLength = row.hDevRd->Info().inputReportLength;
  events_->Listen(target);
  log::Info("创建DEVResponse线程");
}

// --- language -----------------------------------------------------------------

void CQ630MainWnd::ApplyLanguage(int index) {
  std::string path = LanguageFilePath(index);
  if (!language_.Load(path)) log::Warning("language file %s missing: skin texts stay", path.c_str());
  SetTitle(language_.WindowName);
  CreateTray();
  for (const auto& listener : languageListeners_) listener(index);

  ui::SetTextSource(this);
  ui::ReloadText();
  if (macroUI_) {
    macroUI_->SetLanguageIndex(index);
    macroUI_->LanguageChanged();
  }

  for (const auto& line : language_.Controls) {
    ui::Control* c = FindControl(line.name);
    if (!c) continue;
    if (line.cls == "label") {
      if (line.width == 0) {
        QFontMetrics metrics(GetFont(c->GetAttribute("font")));
        c->SetFixedWidth(metrics.horizontalAdvance(QString::fromStdString(c->GetText())) + 8);
      } else {
        c->SetFixedWidth(line.width);
      }
    } else if ((line.cls == "option" || line.cls == "button" || line.cls == "edit") && line.width != 0) {
      c->SetFixedWidth(line.width);
    }
  }
  if (!language_.FontName.empty()) {
    for (int id = 0; id < 100; ++id) {
      std::string key = std::to_string(id);
      QFont font = GetFont(key);
      if (font == GetFont("")) continue;  // no such font id
      font.setFamily(QString::fromStdString(language_.FontName));
      AddFont(key, font, false);
    }
  }
}

void CQ630MainWnd::ChangeLanguage(const std::string& code) {
  std::optional<int> index = LanguageIndex(code);
  if (!index) return;
  if (*index != languageIndex_) {
    languageIndex_ = *index;
    ApplyLanguage(languageIndex_);
    platform::Ini(kSetIni).WriteInt("Set", "Language", languageIndex_);
  }
  raise();
  ui::SetTextSource(this);
  ui::ReloadText();
  if (auto* child = ChildPopup()) {
    child->SetTexts(OthersText("MessageTitle"), {});
  }
}

void CQ630MainWnd::AddLanguageListener(std::function<void(int)> listener) {
  languageListeners_.push_back(std::move(listener));
}

std::optional<std::string> CQ630MainWnd::QueryControlText(const std::string& textId, const std::string&) {
  if (auto text = FindText(language_.OthersUI, textId)) return text;
  auto macroText = [&]() -> std::optional<std::string> {
    // The macro page and its pop-ups.
    if (auto text = FindText(language_.MacroUI, textId)) return text;
    return FindText(language_.MacroPopUI, textId);
  };
  auto* tab = Find<ui::TabLayout>("tab_main");
  const bool macroShown = tab && tab->GetCurSel() == 1;
  if (macroShown) {
    if (auto text = macroText()) return text;
  }
  if (macroShown || !mousePageFlag_) {
    // The mouse page's control keeps its old wording until the page is
    // back in front (WM_MOUSEACTIVATE reloads it).
    if (mouseUI_ && FindText(language_.MouseUI, textId)) {
      mouseUI_->SetTextsPending(true);
      return std::nullopt;
    }
  } else {
    if (auto text = FindText(language_.MouseUI, textId)) return text;
    // The mouse page's lighting texts.
    if (auto text = FindText(language_.PublicLedUI, textId)) return text;
  }
  // A page that is not shown is still asked for the names of its controls
  // (a screen reader reads the whole tree, and keeps what it read).
  return macroText();
}

std::string CQ630MainWnd::OthersText(const std::string& id, const std::string& fallback) const {
  return FindText(language_.OthersUI, id).value_or(fallback);
}

std::string CQ630MainWnd::MouseText(const std::string& id, const std::string& fallback) const {
  return FindText(language_.MouseUI, id).value_or(fallback);
}

// --- tray and shell -------------------------------------------------------------

void CQ630MainWnd::CreateTray() {
  if (!options_.systemIntegration) return;
  if (tray_) tray_->Delete();
  tray_ = std::make_unique<ui::TrayIcon>();
  if (!tray_->Create(this, ui::kTrayMessage, language_.WindowName, kTrayIcon))
    log::Warning("tray icon picture %s missing", kTrayIcon);
  if (!ui::TrayIcon::IsAvailable()) log::Info("the desktop shows no tray icons");
}

void CQ630MainWnd::ShowFromTray() {
  hidden_ = false;
  JumpDev();
  if (isMinimized()) showNormal();
  ShowWindow(true);
  update();
}

void CQ630MainWnd::HideToTray() {
  if (auto* child = ChildPopup()) child->Close(0);
  if (macroUI_ && macroUI_->recording()) macroUI_->StopRecording("RecordHidden");
  hidden_ = true;
  hide();
}

void CQ630MainWnd::Shutdown() {
  if (shutDown_) return;
  shutDown_ = true;
  log::Info("shutting down");
  if (macroUI_) macroUI_->Leave();
  if (tray_) tray_->Delete();
  fonts_.RemoveAll();
  StopSoundLighting("shutdown");
  StopLink();
  hotKey_.Unregister();
  rawMiddle_.Stop();
  bus_.Watch({});
  // A worker may wait in SendMessage for us (a lighting key in flight):
  // release it before joining, or each side waits for the other.
  Handle()->Release();
  events_.reset();  // stops the listener, MacroSendThd and the player
  if (push_) {
    // The notice swallows WM_CLOSE (it only hides): it goes with us.
    push_->hide();
    push_->deleteLater();
    push_ = nullptr;
  }
  log::Log::Instance().Flush();
  QCoreApplication::exit(0);
}

void CQ630MainWnd::OnFinalMessage() { hotKey_.Unregister(); }

// --- worker messages -------------------------------------------------------------

void CQ630MainWnd::PostMessage(int id, int64_t wParam, int64_t lParam) {
  Handle()->Post(ui::Message{
      static_cast<uint32_t>(id), static_cast<uintptr_t>(wParam), static_cast<intptr_t>(lParam), {}});
}

void CQ630MainWnd::SendMessage(int id, int64_t wParam, int64_t lParam) {
  Handle()->Send(ui::Message{
      static_cast<uint32_t>(id), static_cast<uintptr_t>(wParam), static_cast<intptr_t>(lParam), {}});
}

void CQ630MainWnd::LockWorkstation() {
  if (!platform::LockSession()) log::Error("LockSession failed");
}

void CQ630MainWnd::OnMedia(int function) {
  if (!device::SendMediaFunction(function)) log::Error("media function %d not sent", function);
}

void CQ630MainWnd::ShowDpiNotice(int level) {
  if (!push_ || !IsPresent(selDevice_)) return;
  const auto& row = finder_->Row(static_cast<size_t>(selDevice_));
  PushInfo info;
  info.caption = FindText(language_.Mouse, "Current DPI Position").value_or("DPI");
  info.level = level + 1;
  int profile = 0;
  if (auto stored = profile::ReadDpiLevelText(device::ResourceFolder(row), level)) {
    info.value = stored->value;
    profile = stored->profile;
  } else {
    // Without a readable profile the level number is all there is to show.
    info.value = "Level " + std::to_string(level + 1);
  }
  const std::string profileId = "Profile" + std::to_string(profile + 1);
  info.profile = FindText(language_.Mouse, profileId).value_or(profileId);
  info.device = row.UITextNameUtf8();
  info.gaugeMax = 6;
  info.gaugeValue = level + 1;
  push_->Show(info);
}

}  // namespace pelmora::app
