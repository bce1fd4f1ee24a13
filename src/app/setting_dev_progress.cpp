/*
 * On window init it posts a private message to itself, so the work runs after the window is shown.
 * Handling that message sets the bar to 40, sends the main window the device-click message with
 * the button's name, sets the bar to 100 and starts a 250 ms timer that closes the window with 1.
 */
#include "app/setting_dev_progress.h"

#include "app/app_messages.h"
#include "ui/control.h"

namespace pelmora::app {
namespace {
constexpr uint32_t kMsgBuilt = ui::WM_USER + 100;
constexpr unsigned kCloseTimer = 1;
}  // namespace

void settingDevChangeProgress::Notify(const ui::Notify& msg) {
  // Shown first, then the selection runs, so the user sees the bar move.
  if (msg.Is(ui::notify::kWindowInit)) PostMessage(ui::Message{kMsgBuilt, 0, 0, {}});
}

void settingDevChangeProgress::SetProgress(int value) {
  if (ui::Control* bar = FindControl("progress_devchange")) bar->SetValue(value);
}

intptr_t settingDevChangeProgress::HandleCustomMessage(const ui::Message& msg, bool& handled) {
  if (msg.id == kMsgBuilt) {
    SetProgress(40);
    main_->Send(ui::Message{kMsgClickDevice, 0, 0, button_});
    SetProgress(100);
    // The close is delayed so the full bar stays visible briefly.
    SetTimer(kCloseTimer, kCloseDelayMs);
    handled = true;
  } else if (msg.id == ui::WM_TIMER && msg.wParam == kCloseTimer) {
    // The timer is stopped so the close happens once.
    KillTimer(kCloseTimer);
    Close(1);
    handled = true;
  }
  return 0;
}

}  // namespace pelmora::app
