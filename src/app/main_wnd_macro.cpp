// The main window's side of the macro page: creating it, routing its
// notifications, menu commands and editor results, and the input rules
// while a recording runs.

#include <QApplication>
#include <QCursor>

#include "app/app_messages.h"
#include "app/macro_editors.h"
#include "app/macro_ui.h"
#include "app/main_wnd.h"

#include <utility>
#include "log/log.h"
#include "ui/container.h"
#include "ui/control.h"

namespace pelmora::app {

// Builds the macro page over this window and hands it a pause callback for the Alt+P hot key: a
// pause unregisters it, a resume registers it again. The callback does nothing when system
// integration is off or the key was never registered, and a failed re-registration sets hotKeyOk_
// to false, so later pauses and resumes are skipped too. The language index is set before Init.
void CQ630MainWnd::CreateMacroPage() {
  macroUI_ = std::make_unique<MacroUI>(*this, language_);
  macroUI_->SetHotKeyPause([this](bool pause) {
    // Alt+P must reach the recording, not the profile menu.
    if (!options_.systemIntegration || !hotKeyOk_) return;
    if (pause) {
      hotKey_.Unregister();
    } else {
      std::string why;
      // The new registration posts WM_HOTKEY with kHotKeyId, so the press reaches the window as a
      // queued message on its own thread.
      hotKeyOk_ = hotKey_.Register(
          [handle = Handle()] { handle->Post(ui::Message{ui::WM_HOTKEY, kHotKeyId, 0, {}}); }, why);
      if (!hotKeyOk_) log::Error("Alt+P not registered again after the recording: %s", why.c_str());
    }
  });
  macroUI_->SetLanguageIndex(languageIndex_);
  macroUI_->Init();
}

bool CQ630MainWnd::MacroPageShown() const {
  ui::Control* opt = FindControl("btn_Mac");
  // A missing "btn_Mac" control or a page not yet created counts as not shown.
  return macroUI_ && opt && opt->IsSelected();
}

void CQ630MainWnd::ShowMacroPage() {
  if (auto* tab = Find<ui::TabLayout>("tab_main")) tab->SelectItem(1);
  // std::exchange reads and clears the flag in one step, so a reload deferred by kMsgMacroReload
  // runs once, on the first showing after it.
  if (macroUI_ && std::exchange(macroReloadPending_, false)) macroUI_->Reload();
}

void CQ630MainWnd::LeaveMacroPage() {
  if (macroUI_) macroUI_->Leave();
  auto* tab = Find<ui::TabLayout>("tab_main");
  // Tab 1 is the macro page. It is left only when it is the current tab, for the device page (0)
  // when the selected device is present, otherwise for tab 2.
  if (tab && tab->GetCurSel() == 1) tab->SelectItem(IsPresent(selDevice_) ? 0 : 2);
}

void CQ630MainWnd::OnMacroDeviceGone() {
  if (auto* editor = FindWindowByTitle(CPopMacroSetWnd::kTitle)) editor->Close(0);
  if (macroUI_) macroUI_->StopRecording("RecordDevice");
}

// Returns true when routing should stop here and sets handled when the page consumed the message.
// Without a macro page every message passes on.
bool CQ630MainWnd::HandleMacroMessage(const ui::Message& msg, bool& handled) {
  if (!macroUI_) return false;
  switch (msg.id) {
    case ui::WM_KEYDOWN:
    case ui::WM_KEYUP:
    case ui::WM_SYSKEYDOWN:
    case ui::WM_SYSKEYUP:
      // While recording every key belongs to the recording, Tab too.
      if (!macroUI_->recording()) return false;
      handled = macroUI_->RecordingKey(msg);
      return true;
    case ui::WM_LBUTTONDOWN:
    case ui::WM_LBUTTONUP:
      if (!macroUI_->recording()) return false;
      handled = macroUI_->SwallowClick(QPoint(ui::LowWord(msg.lParam), ui::HighWord(msg.lParam)),
                                       msg.id == ui::WM_LBUTTONUP);
      // Unlike keys, a click is claimed only when SwallowClick consumed it; otherwise it goes on
      // to normal handling.
      return handled;
    case ui::WM_RBUTTONUP: {
      if (!MacroPageShown()) return false;
      ui::Control* tree = FindControl("tre_Macro_GroupDisplay");
      QPoint p(ui::LowWord(msg.lParam), ui::HighWord(msg.lParam));
      ui::Control* at = FindControlAt(p);
      // Only the tree's empty space: a node raises its own "itemrclick".
      if (tree && at == tree) macroUI_->TreeRightClick(QCursor::pos());
      // Always false: the right click still reaches the window's other handlers.
      return false;
    }
    case ui::WM_ACTIVATE:
      // Losing activation in the middle of a recording ends it.
      if (ui::LowWord(msg.wParam) == ui::WA_INACTIVE && macroUI_->recording())
        macroUI_->StopRecording("RecordFocus");
      return false;
    case ui::WM_INPUTLANGCHANGE:
      macroUI_->LanguageChanged();
      return false;
    case ui::WM_TIMER:
      // Timers other than the page's two are left to the window.
      if (msg.wParam != MacroUI::kWatchdogTimer && msg.wParam != MacroUI::kCaptureAliveTimer) return false;
      macroUI_->OnTimer(static_cast<unsigned>(msg.wParam));
      handled = true;
      return true;
    case kMsgMacroApply:
      // A payload of another type is dropped, yet the message still counts as handled.
      if (const auto* e = std::any_cast<macro::EditorEvent>(&msg.payload))
        macroUI_->EditorResult(static_cast<int>(msg.wParam), *e);
      handled = true;
      return true;
    case kMsgMacroCancel:
      macroUI_->EditorCancelled();
      handled = true;
      return true;
    case kMsgMacroReload:
      // Reading the library is felt; a page not in front reads it when shown.
      if (MacroPageShown())
        macroUI_->Reload();
      else
        macroReloadPending_ = true;
      handled = true;
      return true;
    case kMsgMacroSaveFailed:
      macroUI_->SaveFailed();
      handled = true;
      return true;
    case kMsgMacroCapturedKey:
      if (const auto* k = std::any_cast<platform::KeyEvent>(&msg.payload)) macroUI_->CapturedKey(*k);
      handled = true;
      return true;
    case kMsgMacroTimingDone:
      if (const auto* r = std::any_cast<macro::TimingReport>(&msg.payload)) macroUI_->TimingDone(*r);
      handled = true;
      return true;
    default:
      return false;
  }
}

}  // namespace pelmora::app
