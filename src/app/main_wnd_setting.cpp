// The main window's side of the settings and version windows: opening them
// modally (the settings window over the mask), telling the link where phone
// changes go, the device change the settings window's device page asks for,
// and starting the updater.

#include <QThread>

#include "app/app_link_host.h"
#include "app/app_messages.h"
#include "app/main_wnd.h"
#include "app/msg_wnd.h"
#include "app/safe_open.h"
#include "app/setting_wnd.h"
#include "app/soft_version.h"
#include "app/updater.h"
#include "app/version_check.h"
#include "log/log.h"
#include "ui/control.h"

namespace pelmora::app {

void CQ630MainWnd::OpenSettings() {
  // A second request raises the open window instead of creating another.
  if (setting_) {
    setting_->raise();
    return;
  }
  if (ui::Control* mask = FindControl("tranWnd")) mask->SetVisible(true);
  auto* setting = new Setting(*this, redPoint_, options_.exePath, options_.autostartDir);
  setting->SetDeleteOnFinal(true);
  // On a failed create the window is deleted and the same kMsgSettingClosed goes out as after a
  // normal close.
  if (!setting->Create(this, Setting::kTitle, ui::Window::kToolWindow)) {
    log::Error("settings window: %s", setting->LoadError().c_str());
    delete setting;
    SendMessage(ui::Message{kMsgSettingClosed, 0, 0, {}});
    return;
  }
  setting_ = setting;
  // The link host points at the settings window only while it is shown; it is cleared again after
  // the modal loop.
  if (linkHost_) linkHost_->SetSettingsWindow(setting->Handle());
  setting->CenterWindow();
  // Blocks until the window closes, so the lines below run after it.
  setting->ShowModal();
  setting_ = nullptr;  // it deletes itself
  if (linkHost_) linkHost_->SetSettingsWindow(nullptr);
  SendMessage(ui::Message{kMsgSettingClosed, 0, 0, {}});
}

Setting* CQ630MainWnd::SettingsWindow() const {
  // Null once the window is destroyed, even before setting_ is cleared.
  return setting_ && !setting_->IsDestroyed() ? setting_.data() : nullptr;
}

void CQ630MainWnd::OnClickDevice() {
  log::Info("WM_CLICKDEVICE");
  if (ui::Window* progress = FindWindowByTitle("popApplyProgress"))
    progress->SendMessage(ui::Message{kMsgApplyProgress, 40, 0, {}});
  SelectDeviceByButton("btn_display" + std::to_string(selDevice_));
  ui::ReloadText();
  // Posted, so the jump runs after the current handling ends.
  PostMessage(ui::Message{kMsgJumpDev, 0, 1, {}});
}

void CQ630MainWnd::OnStartUpdater(bool force) {
  if (force) {
    StartUpdater();
    return;
  }
  // The job runner is made once and reused; its cancel flag goes into the HTTP limits so a pending
  // check can be called off.
  if (!updateJobs_) updateJobs_ = std::make_unique<BackgroundJobs>();
  HttpLimits limits;
  limits.cancel = updateJobs_->CancelFlag();
  updateJobs_->Run([handle = Handle(), limits] {
    // Runs off the UI thread and posts kMsgUpdateFound only when an update is found; no update and
    // a failed check both post nothing.
    if (IsUpdateAvailable(kVersionInfoPath, limits)) handle->Post(ui::Message{kMsgUpdateFound, 0, 0, {}});
  });
}

void CQ630MainWnd::StartUpdater() {
  const UpdateSettings update = LoadUpdateSettings(options_.libexecDir.empty() ? ProgramLibexecDir()
                                                                               : options_.libexecDir);
  // Every result other than NotInstalled ends here; only without an installed updater are the
  // release page and the notice shown.
  if (LaunchInstalled(update.libexecDir, kUpdaterName) != LaunchResult::NotInstalled) return;
  // Installed from packages: the package manager updates Pelmora.
  OpenTarget(update.releasePage);
  CMsgWnd::ShowModeless(this, OthersText("MessageTitle", "Pelmora"),
                        OthersText("upd_packages", "Pelmora is updated by your system's package manager."),
                        OthersText("msg_ok", "OK"));
}

void CQ630MainWnd::OpenVersionWindow() {
  // A non-empty libexecDir option wins over the program's own directory.
  SoftVersion window(LoadUpdateSettings(options_.libexecDir.empty() ? ProgramLibexecDir() : options_.libexecDir));
  if (!window.Create(this, SoftVersion::kTitle, ui::Window::kToolWindow)) {
    log::Error("version window: %s", window.LoadError().c_str());
    return;
  }
  window.CenterWindow();
  window.ShowModal();
}

}  // namespace pelmora::app
