// The main window's dispatch: notifications of its skin, window messages,
// the tray and menu messages and the private messages of worker threads.

#include <strings.h>

#include <QApplication>
#include <QCursor>
#include <QThread>

#include "app/app_link_host.h"
#include "app/app_messages.h"
#include "app/macro_ui.h"
#include "app/main_wnd.h"
#include "app/mouse_ui.h"
#include "app/msg_wnd.h"
#include "app/pop_color_wnd.h"
#include "app/pop_mouse_key.h"
#include "app/pop_push.h"
#include "app/safe_open.h"
#include "log/log.h"
#include "platform/ini.h"
#include "sound/sound_wave.h"
#include "ui/control.h"
#include "ui/menu.h"
#include "ui/tray_icon.h"

namespace pelmora::app {

// mousePageFlag_ is set for every notification, before any routing. After windowinit, a
// notification can go to the macro page, the mouse page and this window in turn, so one click may
// be handled more than once.
void CQ630MainWnd::Notify(const ui::Notify& msg) {
  mousePageFlag_ = true;
  const std::string& name = msg.senderName;

  if (msg.Is(ui::notify::kWindowInit)) {
    OnWindowInit();
    return;
  }
  if (MacroPageShown()) macroUI_->Notify(msg);
  // The mouse page's own controls go to the page first (device bar
  // buttons never do).
  if (mouseUI_ && pageButton_ != "btn_Mac" && name.find("btn_display") == std::string::npos &&
      (name == "MouseDevice" || mouseUI_->IsPageControl(name)))
    mouseUI_->OnNotify(msg);

  // Switching the main tab makes this window the text source again and reloads every text.
  if (msg.Is(ui::notify::kTabSelect) && name == "tab_main") {
    ui::SetTextSource(this);
    ui::ReloadText();
    return;
  }
  if (!msg.Is(ui::notify::kClick)) return;

  // Case is ignored for btn_set only; every other name compares exactly.
  if (strcasecmp(name.c_str(), "btn_set") == 0) {
    OpenSettings();
  } else if (name == "btn_close") {
    HideToTray();
  } else if (name == "btn_min") {
    if (CMsgWnd* child = ChildPopup()) child->Close(0);
    // Saved before minimizing so pop-ups opened while minimized center over the old frame
    // (PopupArea).
    savedRect_ = frameGeometry();
    Dispatch(ui::Message{ui::WM_SYSCOMMAND, ui::SC_MINIMIZE, 0, {}});
  } else if (name.find("link_") != std::string::npos) {
    // A web or mail address or a file of the resources; a missing value
    // opens nothing.
    OpenTarget(platform::Ini("res/Set.ini").GetString("Set", name));
  } else if (name.find("btn_display") != std::string::npos) {
    log::Info("btn_display bfix=%d", bfix_ ? 1 : 0);
    // In fix mode a click only marks the button; otherwise the mouse page may refuse with unsaved
    // changes, and after the selection a second JumpDev is posted to run after this handler.
    if (bfix_) {
      SwapFixTarget(name);
    } else {
      if (mouseUI_ && !mouseUI_->ConfirmDiscard()) return;
      SelectDeviceByButton(name);
      PostMessage(ui::Message{kMsgJumpDev, 0, 1, {}});
    }
  } else if (name == "modal_popwnd_btn") {
    OpenVersionWindow();
  } else if (name == "btn_fix") {
    OnFixClick();
  } else if (name == "btn_devices" || name == "btn_switch") {
    ShowDeviceChooser();
  } else if (name == "btn_chooser_close") {
    // The chooser closes only over a present device; with none it stays open.
    if (IsPresent(selDevice_)) {
      if (ui::Control* c = FindControl("deviceOption")) c->SetVisible(false);
    }
  } else if (name == "btn_Mac") {
    // With pageButton_ "btn_Mac", the mouse page stops getting notifications and menu items.
    mousePageFlag_ = false;
    pageButton_ = "btn_Mac";
    ShowMacroPage();
  } else if (name == "btn_Null") {
    pageButton_ = "btn_Null";
    mousePageFlag_ = true;
    LeaveMacroPage();
    // "ClickOption" refreshes the mouse page without reloading the device.
    if (IsPresent(selDevice_)) ClickDevice("ClickOption", selDevice_);
  } else if (name == "btn_closeDevOptPage") {
    // Ends at once: the tray icon is removed and the log flushed by hand because _Exit runs no
    // destructors, Shutdown or link stop.
    if (tray_) tray_->Delete();
    log::Log::Instance().Flush();
    std::_Exit(0);
  }
}

// The macro page sees every message first. Every case returns 0; handled=true marks a message as
// consumed, and cases that leave it untouched let normal handling go on.
intptr_t CQ630MainWnd::HandleCustomMessage(const ui::Message& msg, bool& handled) {
  if (HandleMacroMessage(msg, handled)) return 0;
  switch (msg.id) {
    case ui::WM_DESTROY:
      Shutdown();
      handled = true;
      return 0;
    case ui::WM_MOVE:
      // The pop-up stays centered over the moving window.
      if (CMsgWnd* child = ChildPopup()) child->CenterOver(frameGeometry());
      return 0;
    case ui::WM_MOUSEACTIVATE:
      // A click into the window with the mouse page in front: it becomes the
      // text source again and every text is asked anew.
      if (ui::Control* first = FindControl("btn_Null"); first && first->IsSelected() && mousePageFlag_) {
        if (mouseUI_) mouseUI_->SetTextsPending(false);
        ui::SetTextSource(this);
        ui::ReloadText();
      }
      return 0;
    case ui::WM_ACTIVATE:
      // Devices are checked again only when both 16-bit halves of wParam are nonzero: 0x00010001
      // qualifies, 0x00000001 does not.
      if (ui::LowWord(msg.wParam) != 0 && ui::HighWord(msg.wParam) != 0) JumpDev();
      return 0;
    case ui::WM_KEYDOWN:
      // Enter and Space never press a button the mouse pressed last; a control
      // reached with Tab and a text field still get them.
      if ((msg.wParam == ui::VK_RETURN || msg.wParam == ui::VK_SPACE) &&
          !ui::WantsEnterAndSpace(QApplication::focusWidget()))
        handled = true;
      return 0;
    case ui::WM_INPUT:
      OnRawMiddlePress(msg.wParam);
      return 0;
    case ui::WM_SYSCOMMAND:
      // The window flashes for 500 ms; handled is left false so the minimize still happens.
      if (msg.wParam == ui::SC_MINIMIZE) QApplication::alert(this, 500);
      return 0;
    case ui::WM_DEVICECHANGE:
      OnDeviceChange(msg);
      handled = true;
      return 0;
    case ui::WM_HOTKEY:
      // Alt+P: back to the mouse page with its profile list in hand.
      if (msg.wParam == kHotKeyId) {
        log::Info("WM_HOTKEY Alt+P");
        // Alt+P acts only with a present device and a profile list control.
        if (ui::Control* list = FindControl("btn_Mouse_SelProfile"); list && IsPresent(selDevice_)) {
          ShowFromTray();
          raise();
          list->setFocus();
        }
      }
      return 0;
    case ui::kTrayMessage:
      OnTrayMessage(msg);
      handled = true;
      return 0;
    case ui::kMenuCommand:
      OnMenuCommand(msg.Text());
      handled = true;
      return 0;
    case kMsgDpiLevel:
    case kMsgProfile:
      // Low byte the new level or profile, second byte the button that made it.
      if (static_cast<int>(msg.lParam) == selDevice_ && mouseUI_) {
        const int value = static_cast<int>(msg.wParam & 0xFF), button = static_cast<int>((msg.wParam >> 8) & 0xFF);
        const bool recorded = msg.id == kMsgDpiLevel ? mouseUI_->OnDeviceDpiLevel(value, button)
                                                     : mouseUI_->OnDeviceProfile(value & 3, button);
        // The listener reads the buttons of the profile the mouse now uses,
        // loaded off the UI thread once the page's writer stored it.
        if (recorded && msg.id == kMsgProfile)
          bindings_->ReloadLater(selDevice_, mouseUI_->page().device().folder, mouseUI_->page().Saved());
        // The notice needs DpiPopEn; after a profile change it shows the page's current level
        // (cruseldpi) of the new profile.
        if (recorded && platform::Ini("res/Set.ini").GetInt("Set", "DpiPopEn") != 0)
          ShowDpiNotice(msg.id == kMsgDpiLevel ? value : mouseUI_->page().config().cruseldpi);
      }
      handled = true;
      return 0;
    case kMsgLinkLighting:
      if (const auto* change = std::any_cast<LinkLightingChange>(&msg.payload); change && mouseUI_)
        mouseUI_->OnLinkLighting(change->folder, change->lighting);
      handled = true;
      return 0;
    case kMsgLedMode:
      if (static_cast<int>(msg.lParam) == selDevice_ && mouseUI_)
        mouseUI_->OnLedKey(static_cast<int>(msg.wParam));
      handled = true;
      return 0;
    case kMsgDeviceConfig:
      // The page gets the folder, name, store flags and write handle of the selected row; sent by
      // ClickDevice on each full reload.
      if (mouseUI_ && IsPresent(selDevice_)) {
        const auto& row = finder_->Row(static_cast<size_t>(selDevice_));
        mouseUI_->SetDevice({device::ResourceFolder(row), row.DevName, row.IsStore, row.hDevWr, row.StoreType});
      }
      handled = true;
      return 0;
    case kMsgPopColorOk:
      if (mouseUI_) mouseUI_->OnPopColorOk(msg.Text(), static_cast<uint32_t>(msg.lParam));
      handled = true;
      return 0;
    case kMsgPopSetValue:
      if (mouseUI_) mouseUI_->OnPopSetValue();
      // Texts are reloaded after the page took the value.
      ui::ReloadText();
      handled = true;
      return 0;
    case kMsgSoundLighting:
      if (mouseUI_) mouseUI_->CopyLightingToSoundWave();
      handled = true;
      return 0;
    // Only logged here.
    case kMsgMacroLibraryChanged:
      log::Info("the mouse page saved the macro library");
      handled = true;
      return 0;
    case kMsgProgramFunction:
      // wParam is the value the device reports (the key's code).
      if (static_cast<int>(msg.lParam) == selDevice_ && mouseUI_) {
        // A negative level means the page did not carry out the key; a level of zero or more shows
        // the notice when DpiPopEn allows it.
        const int level = mouseUI_->OnProgramDpiKey(static_cast<int>(msg.wParam));
        if (level >= 0 && platform::Ini("res/Set.ini").GetInt("Set", "DpiPopEn") != 0) ShowDpiNotice(level);
        if (level < 0)
          log::Info("device function %lu: not carried out here", static_cast<unsigned long>(msg.wParam));
      }
      handled = true;
      return 0;
    case kMsgMedia:
      OnMedia(static_cast<int>(msg.wParam));
      handled = true;
      return 0;
    case kMsgSilentStart: {
      // Hides only when both flags are set and the command line is exactly "-silent".
      platform::Ini set("res/Set.ini");
      if (set.GetInt("Set", "AutomaticallyOpenEn") != 0 && set.GetInt("Set", "AutomaticallyHideEn") != 0 &&
          options_.commandLine == "-silent")
        hide();
      handled = true;
      return 0;
    }
    case kMsgStartUpdater:
      // wParam 1 forces the updater; any other value runs the query first.
      OnStartUpdater(msg.wParam == 1);
      handled = true;
      return 0;
    case kMsgUpdateFound:
      StartUpdater();
      handled = true;
      return 0;
    case kMsgSettingClosed:
      // The settings window closed: this window is the text source again and the mask goes away.
      ui::SetTextSource(this);
      ui::ReloadText();
      if (ui::Control* mask = FindControl("tranWnd")) mask->SetVisible(false);
      handled = true;
      return 0;
    case kMsgClickDevice:
      OnClickDevice();
      handled = true;
      return 0;
    case kMsgChangeLanguage:
      ChangeLanguage(msg.Text());
      handled = true;
      return 0;
    case kMsgMemoryFull:
      // Missing texts become empty strings.
      CMsgWnd::ShowModeless(this, FindText(language_.Mouse, "Tip").value_or(""),
                            FindText(language_.Mouse, "maxDataWarn").value_or(""),
                            FindText(language_.Mouse, "MessageOK").value_or(""));
      handled = true;
      return 0;
    case kMsgApplyMouse:
      log::Info("WM_APPLY_MOUSE");
      if (mouseUI_) mouseUI_->Apply(true);
      if (ui::Window* notice = FindWindowByTitle(kApplyNoticeTitle)) notice->Close(0);
      handled = true;
      return 0;
    case kMsgJumpDev:
      // The UI thread waits 10 ms before devices are checked again.
      QThread::msleep(10);
      JumpDev();
      handled = true;
      return 0;
    // Consumed without any action.
    case kMsgPopupModal:
      handled = true;
      return 0;
    case kMsgPhoneDeleted:
      OnPhoneDeleted(msg.Text());
      handled = true;
      return 0;
    case kMsgLightBroadcast:
      BroadcastLighting();
      handled = true;
      return 0;
    default:
      return 0;
  }
}

void CQ630MainWnd::OnTrayMessage(const ui::Message& msg) {
  // Right button: the tray menu 50 pixels above the cursor; double click: the window, then its
  // pop-up, raised.
  if (msg.lParam == ui::WM_RBUTTONUP) {
    if (ui::Menu* menu = ui::Menu::Create(this, "tray_menu.xml")) menu->Popup(QCursor::pos() - QPoint(0, 50));
  } else if (msg.lParam == ui::WM_LBUTTONDBLCLK) {
    ShowFromTray();
    raise();
    if (CMsgWnd* child = ChildPopup()) child->raise();
  }
}

void CQ630MainWnd::OnMenuCommand(const std::string& item) {
  if (item == "exit") {
    // The mouse page may refuse to quit with unsaved changes.
    if (mouseUI_ && !mouseUI_->ConfirmDiscard()) return;
    Close(0);
  } else if (item == "show") {
    ShowFromTray();
  } else if (MacroPageShown()) {
    macroUI_->MenuCommand(item);
  } else if (mouseUI_ && pageButton_ != "btn_Mac" &&
             (item == "Import" || item == "Export" || item == "Reset")) {
    mouseUI_->OnMenuItem(item);
  } else {
    // Other items belong to the page of the selected device's kind; it reads
    // the item from MenuItem().
    static const char* kSenders[] = {"", "MouseDevice", "KBDevice", "PadDevice"};
    // DevType picks the sender: 1 gives "MouseDevice", which Notify routes to the mouse page; type
    // 0 (no present selection) and types above 3 drop the item.
    const int type = IsPresent(selDevice_) ? finder_->Row(static_cast<size_t>(selDevice_)).DevType : 0;
    if (type < 1 || type > 3) return;
    // Set before Notify so the page can read the item through MenuItem().
    menuItem_ = item;
    ui::Notify n;
    n.type = "MyMenuClick";
    n.senderName = kSenders[type];
    Notify(n);
  }
}

}  // namespace pelmora::app
