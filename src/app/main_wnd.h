#pragma once
// The main window: owner of the device bar, the pages, the language, the
// tray icon and the pop-ups. Start-up runs in InitWindow and at "windowinit";
// device arrivals and removals arrive as WM_DEVICECHANGE; worker threads
// reach it through its private messages (device::EventSink).

#include <QRect>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/background_jobs.h"
#include "app/ex_fonts.h"
#include "app/hot_key.h"
#include "app/language.h"
#include "device/dev_response.h"
#include "device/event_sink.h"
#include "device/find_dev.h"
#include "platform/input_sink.h"
#include "platform/raw_buttons.h"
#include "profile/profile_bindings.h"
#include "ui/window.h"

namespace pelmora::ui {
class Container;
class TrayIcon;
}
namespace pelmora::sound {
class SoundWave;
}
namespace pelmora::sound {
class LevelSource;
class SoundWave;
}  // namespace pelmora::sound
namespace io::src {
class LinkService;
}

namespace pelmora::app {

class DeviceEvents;
class AppLinkHost;
class CMsgWnd;
class MacroUI;
class Setting;
class MouseUI;
class CPopPush;

// One device kind of the [Device] section: a chip string, whether the user
// chose it once, and the device index last chosen for it.
struct DeviceKind {
  std::string chip;
  bool enabled = false;
  int index = 0;
};

// The device buttons "btn_display<N>" of the listed devices, three to a row
// (the device bar, the settings window's device page).
void BuildDeviceButtons(ui::Container& bar, const device::FindDev& finder, const std::vector<int>& devices);

struct MainWndOptions {
  std::string commandLine;        // without the program path; "-silent" exactly is the silent switch
  std::string exePath;            // for the autostart entry
  std::string autostartDir;       // empty: the session's XDG autostart folder
  std::string libexecDir;         // installed helper programs; empty: <prefix>/libexec/pelmora
  bool systemIntegration = true;  // autostart entry, hot key, tray icon
  bool listenToDevices = true;    // device event listener and macro threads
  bool serviceLink = true;        // the link to the local gateway ([Link] of res/Set.ini)
  // Where the sound-reactive lighting hears the system audio; empty: the
  // PulseAudio/PipeWire server. Made at "windowinit" with the device listener.
  std::function<std::unique_ptr<sound::LevelSource>()> soundSource;
};

class CQ630MainWnd : public ui::Window, public device::EventSink {
 public:
  CQ630MainWnd(hid::Bus& bus, MainWndOptions options);
  ~CQ630MainWnd() override;

  std::string GetWindowClassName() const override { return "Q630MainWnd"; }
  std::string GetSkinFile() override { return "MainWnd.xml"; }
  void InitWindow() override;
  void Notify(const ui::Notify& msg) override;
  intptr_t HandleCustomMessage(const ui::Message& msg, bool& handled) override;
  void OnFinalMessage() override;
  std::optional<std::string> QueryControlText(const std::string& textId, const std::string& cls) override;

  using ui::Window::PostMessage;
  using ui::Window::SendMessage;
  // device::EventSink, called from worker threads.
  void PostMessage(int id, int64_t wParam, int64_t lParam) override;
  void SendMessage(int id, int64_t wParam, int64_t lParam) override;
  void LockWorkstation() override;

  // --- device selection ----------------------------------------------------
  void JumpDev();
  void SelectDeviceByButton(const std::string& buttonName);
  void ClickDevice(const std::string& name, int index);
  void UpdateDevResponThread();
  void SetFixMode(bool on) { bfix_ = on; }
  bool FixTargetChosen() const { return fixChosen_; }

  // --- shell -----------------------------------------------------------------
  void ShowFromTray();
  void HideToTray();
  // The shared "msgwnd" pop-up over the main window (quit flag set);
  // `command`, when given, is shown apart with a button that copies it.
  void ShowMessagePopup(const std::string& text, const std::string& title = {}, const std::string& command = {});
  // The message of the empty device bar: no mouse, or one we may not open.
  void ShowNoDeviceMessage();
  // Rebuilds the device bar with every present device and shows it.
  void ShowDeviceChooser();
  void ApplyLanguage(int index);
  // Message 2039: a code not in the table changes nothing.
  void ChangeLanguage(const std::string& code);
  void ShowDpiNotice(int level);
  // Pages that keep texts of their own reload them when the language changes
  // (the listener gets the language index).
  void AddLanguageListener(std::function<void(int)> listener);
  // The menu item of the "MyMenuClick" notification being handled.
  const std::string& MenuItem() const { return menuItem_; }

  // --- settings window (main_wnd_setting.cpp) -------------------------------
  // "btn_set": the settings window, modal, over the mask "tranWnd".
  void OpenSettings();
  Setting* SettingsWindow() const;
  // Message 2037: force starts the updater at once; otherwise the update
  // query runs on a worker and starts it when the server has a newer one.
  void OnStartUpdater(bool force);
  // The installed updater, or the release page when there is none.
  void StartUpdater();
  // "modal_popwnd_btn": the version window, modal.
  void OpenVersionWindow();
  // The settings window's device page chose a device: remembered until the
  // device change message (2055) selects it.
  void PrepareDeviceChange(int index) {
    oldDevice_ = selDevice_;
    selDevice_ = index;
  }

  // --- state, for the program and its tests --------------------------------
  int SelDevice() const { return selDevice_; }
  int OldDevice() const { return oldDevice_; }
  bool IsHiddenToTray() const { return hidden_; }
  bool FixMode() const { return bfix_; }
  const std::vector<int>& PresentDevices() const { return present_; }
  const std::vector<DeviceKind>& Kinds() const { return kinds_; }
  device::FindDev& Finder() { return *finder_; }
  CMsgWnd* ChildPopup() const;
  CPopPush* PushWindow() const { return push_; }
  ui::TrayIcon* Tray() const { return tray_.get(); }
  const LanguageFile& Language() const { return language_; }
  int LanguageIndexInUse() const { return languageIndex_; }
  bool HotKeyRegistered() const { return hotKeyOk_; }
  // Why Alt+P could not be had; empty when it was, or was never asked for.
  const std::string& HotKeyProblem() const { return hotKeyWhy_; }
  // The mouse page (page 0); null before InitWindow.
  MouseUI* MousePage() const { return mouseUI_.get(); }
  profile::ProfileBindings& Bindings() const { return *bindings_; }
  // The sound-reactive lighting worker (null before "windowinit" and in
  // screenshots), for the mouse page.
  sound::SoundWave* SoundWorker() const { return sound_.get(); }
  // [PublicLed] of the settings file: name -> number, for the lighting pages.
  const std::map<std::string, int>& PublicLed() const { return publicLed_; }
  // The macro page (null before InitWindow).
  MacroUI* MacroPage() const { return macroUI_.get(); }

 private:
  void OnWindowInit();
  void OnInitFindDev();
  void LoadKinds();
  int ChooseStartDevice() const;
  void BuildDeviceBar(const std::vector<int>& devices);
  void ClearDeviceBar();
  void OnDeviceChange(const ui::Message& msg);
  void SwapFixTarget(const std::string& buttonName);
  void OnFixClick();
  void ShowHome();
  void CreateTray();
  void OnTrayMessage(const ui::Message& msg);
  void OnMenuCommand(const std::string& item);
  void OnMedia(int function);
  void Shutdown();
  // --- macro page (main_wnd_macro.cpp) ---
  void CreateMacroPage();
  bool MacroPageShown() const;
  void ShowMacroPage();
  void LeaveMacroPage();
  void OnMacroDeviceGone();
  // True when the message was the macro page's.
  bool HandleMacroMessage(const ui::Message& msg, bool& handled);
  // --- service link (main_wnd_link.cpp) ---
  void StartLink();
  // Hands the link a copy of the selection and the device table's state.
  void SyncLink();
  // "cs_msg_state": state 1 while any device is present, else 0.
  void SendLinkState();
  void OnPhoneDeleted(const std::string& openId);
  void BroadcastLighting();
  // Sends the final state 0 and stops the link once it is written.
  void StopLink();
  // --- sound-reactive lighting (main_wnd_sound.cpp) ---
  void CreateSoundWorker();
  // The mouse must not stay in sound lighting: shutdown, unplug, switch.
  void StopSoundLighting(const char* why);
  // On the UI thread: the spectrum thread's values to "SpectrumView".
  void ShowSpectrum(std::vector<float> values);
  bool IsPresent(int index) const;
  const DeviceKind* KindOf(int index) const;
  DeviceKind* KindOf(int index);
  std::string OthersText(const std::string& id, const std::string& fallback = {}) const;
  std::string MouseText(const std::string& id, const std::string& fallback = {}) const;
  QRect PopupArea() const;

  hid::Bus& bus_;
  MainWndOptions options_;
  std::unique_ptr<device::FindDev> finder_;
  std::vector<DeviceKind> kinds_;
  std::vector<int> present_;
  std::vector<int> absent_;
  int selDevice_ = 0;
  int oldDevice_ = 0;
  bool hidden_ = false;
  bool bfix_ = false;
  bool fixChosen_ = false;
  std::string fixTarget_;
  std::string fixSavedImage_;
  bool mousePageFlag_ = false;
  std::string pageButton_;
  std::string loadedFolder_ = "NULL";
  QRect savedRect_;
  QPointer<ui::Window> child_;
  CPopPush* push_ = nullptr;
  std::unique_ptr<ui::TrayIcon> tray_;
  std::map<std::string, int> publicLed_;
  LanguageFile language_;
  int languageIndex_ = 0;
  ExFonts fonts_;
  HotKey hotKey_;
  bool hotKeyOk_ = false;
  std::string hotKeyWhy_;
  bool shutDown_ = false;
  std::vector<std::function<void(int)>> languageListeners_;
  std::string menuItem_;
  QPointer<Setting> setting_;
  // An update is waiting: the red points of the main and settings windows.
  bool redPoint_ = false;
  // Message 2055 from the settings window's device change.
  void OnClickDevice();
  std::unique_ptr<BackgroundJobs> updateJobs_;
  // --- raw input (main_wnd_input.cpp) ---
  void StartRawInput();
  void OnRawMiddlePress(uint64_t whenMs);
  platform::RawMiddleButton rawMiddle_;
  platform::DoublePress middlePress_;
  std::shared_ptr<platform::InputSink> f13Sink_;
  std::unique_ptr<profile::ProfileBindings> bindings_;
  std::unique_ptr<MouseUI> mouseUI_;
  std::unique_ptr<DeviceEvents> events_;
  std::unique_ptr<MacroUI> macroUI_;
  bool macroReloadPending_ = false;  // the mouse page saved the library while the macro page was hidden
  std::unique_ptr<sound::SoundWave> sound_;
  // The link uses the host: the host goes last.
  std::unique_ptr<AppLinkHost> linkHost_;
  std::unique_ptr<io::src::LinkService> link_;
};

}  // namespace pelmora::app
