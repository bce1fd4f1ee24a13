/*
 * Pop-up editors for one macro event. OpenMacroEditor picks the delay editor or the general editor
 * by the event code, creates it as an application-modal tool window and returns at once. The
 * result reaches the owner window as kMsgMacroApply carrying the built event, or as
 * kMsgMacroCancel. MacroEditorBase keeps the edited values in editor_, clamps the numeric fields,
 * and uses done_ so at most one result is sent. CPopMacroSetWnd adds the kind, mouse and X/Y
 * controls and a capture mode that takes the next key press as the event's key.
 */
#include "app/macro_editors.h"

#include <any>

#include "app/macro_ui.h"
#include "log/log.h"
#include "macro/mac_vk_and_text.h"
#include "ui/combo.h"
#include "ui/control.h"

namespace pelmora::app {

MacroEditorBase::MacroEditorBase(int mode, const macro::EditorEvent& event, const LanguageFile& language)
    : mode_(mode), editor_(event), language_(language) {}

// Each control with a text id gets its MacroPopUI text; a control whose id has no text keeps what
// it had.
void SetPopupTexts(ui::Window& window, const LanguageFile& language) {
  // Controls carry no meta-object of their own: look at every widget.
  for (QWidget* w : window.findChildren<QWidget*>()) {
    auto* c = dynamic_cast<ui::Control*>(w);
    if (!c || c->GetTextId().empty()) continue;
    if (auto t = FindText(language.MacroPopUI, c->GetTextId())) c->SetText(*t);
  }
}

void MacroEditorBase::InitWindow() {
  SetPopupTexts(*this, language_);
  if (ui::Control* title = FindControl("lab_Motify_Title")) {
    // Both insert modes get "Insert item" and every other mode "Edit item"; the id itself is shown
    // when the language has no text for it.
    const bool insert = mode_ == macro::kInsertBefore || mode_ == macro::kInsertAfter;
    const char* id = insert ? "Insert item" : "Edit item";
    title->SetText(FindText(language_.MacroPopUI, id).value_or(id));
  }
  Show();
}

void MacroEditorBase::Show() {
  if (ui::Control* d = FindControl("edit_Motify_Delay")) d->SetText(editor_.delay);
}

// The clamped text replaces the field when it changed and is stored into the matching editor_
// value, so Build sees what the field shows; a missing control leaves editor_ unchanged.
void MacroEditorBase::ClampEdit(const std::string& name, int max) {
  ui::Control* e = FindControl(name);
  if (!e) return;
  std::string text = e->GetText();
  std::string clamped = macro::EventEditor::Clamp(text, max);
  if (clamped != text) e->SetText(clamped);
  if (name == "edit_Motify_Delay") editor_.delay = clamped;
  if (name == "edit_Motify_Xvalue") editor_.x = clamped;
  if (name == "edit_Motify_Yvalue") editor_.y = clamped;
}

void MacroEditorBase::Apply() {
  // done_ makes a second Apply, or an Apply after Cancel, do nothing, so the owner gets at most
  // one result.
  if (done_) return;
  done_ = true;
  // The fields are clamped once more before Build, so the values used are clamped even when no
  // text-change notice arrived.
  ClampEdit("edit_Motify_Delay", macro::EventEditor::kMaxDelay);
  ClampEdit("edit_Motify_Xvalue", macro::EventEditor::kMaxDistance);
  ClampEdit("edit_Motify_Yvalue", macro::EventEditor::kMaxDistance);
  // The result reaches the owner only when the parent widget is a ui::Window; the window closes
  // either way.
  if (auto* owner = dynamic_cast<ui::Window*>(parentWidget()))
    owner->SendMessage(ui::Message{kMsgMacroApply, static_cast<uintptr_t>(mode_), 0, editor_.Build()});
  Close(1);
}

void MacroEditorBase::Cancel() {
  if (done_) return;
  done_ = true;
  if (auto* owner = dynamic_cast<ui::Window*>(parentWidget()))
    owner->SendMessage(ui::Message{kMsgMacroCancel, 0, 0, {}});
  Close(0);
}

void MacroEditorBase::Notify(const ui::Notify& msg) {
  const std::string& name = msg.senderName;
  if (msg.Is(ui::notify::kTextChanged)) {
    if (name == "edit_Motify_Delay") ClampEdit(name, macro::EventEditor::kMaxDelay);
    return;
  }
  if (msg.Is(ui::notify::kReturn) && name == "edit_Motify_Delay") {
    if (ui::Control* temp = FindControl("btn_Motify_Temp")) temp->setFocus(Qt::OtherFocusReason);
    return;
  }
  if (!msg.Is(ui::notify::kClick)) return;
  if (name == "btn_Motify_Apply") {
    Apply();
  } else if (name == "btn_Motify_Cancel" || name == "btn_Motify_Close") {
    Cancel();
  }
}

intptr_t MacroEditorBase::HandleCustomMessage(const ui::Message& msg, bool& handled) {
  // While a key is being captured, Enter and Escape neither apply nor cancel.
  if (msg.id == ui::WM_KEYDOWN && msg.wParam == ui::VK_RETURN && !Capturing()) {
    // Enter applies what the fields show (an edit commits its text first).
    Apply();
    handled = true;
  } else if (msg.id == ui::WM_KEYDOWN && msg.wParam == ui::VK_ESCAPE && !Capturing()) {
    Cancel();
    handled = true;
  } else if (msg.id == ui::WM_CLOSE && !done_) {
    done_ = true;
    if (auto* owner = dynamic_cast<ui::Window*>(parentWidget()))
      owner->SendMessage(ui::Message{kMsgMacroCancel, 0, 0, {}});
  }
  return 0;
}

// --- CPopMacroSetWnd ---------------------------------------------------------------------

void CPopMacroSetWnd::Show() {
  MacroEditorBase::Show();
  if (auto* c = Find<ui::Combo>("btn_Modify_ListKeyType")) c->SelectItem(editor_.kind, false);
  if (auto* c = Find<ui::Combo>("btn_Modify_MouseType")) c->SelectItem(editor_.mouseType, false);
  if (auto* c = Find<ui::Combo>("btn_Motify_XYType")) c->SelectItem(editor_.xyType, false);
  if (ui::Control* c = FindControl("chk_Motify_XDirect")) c->Selected(editor_.right(), false);
  if (ui::Control* c = FindControl("chk_Motify_YDirect")) c->Selected(editor_.up(), false);
  if (ui::Control* c = FindControl("edit_Motify_Xvalue")) c->SetText(editor_.x);
  if (ui::Control* c = FindControl("edit_Motify_Yvalue")) c->SetText(editor_.y);
  if (ui::Control* c = FindControl("btn_Motify_Status")) {
    c->Selected(editor_.release, false);
    c->SetEnabled(editor_.kind != macro::EventEditor::kXY);
  }
  if (ui::Control* c = FindControl("chk_Modify_KeyboardValue")) {
    c->SetText(capturing_ ? FindText(language_.MacroPopUI, "PressKey").value_or("Press a key...") : editor_.keyName);
    c->Selected(capturing_, false);
  }
  // Only the panel at position editor_.kind is shown: kind 0 shows the mouse panel, 1 the X/Y
  // panel and 2 the key panel, and any other kind hides all three.
  const char* panels[] = {"lay_Motify_Mouse", "lay_Motify_XY", "lay_Motify_Key"};
  for (int i = 0; i < 3; ++i)
    if (ui::Control* p = FindControl(panels[i])) p->SetVisible(i == editor_.kind);
}

void CPopMacroSetWnd::StopCapture() {
  if (!capturing_) return;
  capturing_ = false;
  Show();
}

void CPopMacroSetWnd::Notify(const ui::Notify& msg) {
  const std::string& name = msg.senderName;
  // Any other control the user acts on ends a key capture.
  if (capturing_ && name != "chk_Modify_KeyboardValue" &&
      (msg.Is(ui::notify::kClick) || msg.Is(ui::notify::kItemSelect) || msg.Is(ui::notify::kSetFocus) ||
       msg.Is(ui::notify::kSelectChanged)))
    StopCapture();
  if (msg.Is(ui::notify::kItemSelect)) {
    // wParam is the index of the chosen item; it is stored in the field that matches the combo,
    // and Show then switches the panels.
    int index = static_cast<int>(msg.wParam);
    if (name == "btn_Modify_ListKeyType") editor_.kind = index;
    if (name == "btn_Modify_MouseType") editor_.mouseType = index;
    if (name == "btn_Motify_XYType") editor_.xyType = index;
    Show();
    return;
  }
  if (msg.Is(ui::notify::kTextChanged)) {
    if (name == "edit_Motify_Xvalue" || name == "edit_Motify_Yvalue")
      ClampEdit(name, macro::EventEditor::kMaxDistance);
  }
  // Check boxes: their new state arrives as "selectchanged".
  if (msg.Is(ui::notify::kSelectChanged)) {
    if (name == "chk_Motify_XDirect" || name == "chk_Motify_YDirect") {
      ui::Control* x = FindControl("chk_Motify_XDirect");
      ui::Control* y = FindControl("chk_Motify_YDirect");
      // Both boxes are read together and passed to SetDirections, so the pair always reflects the
      // current states; a missing box counts as unchecked.
      editor_.SetDirections(x && x->IsSelected(), y && y->IsSelected());
      Show();
      return;
    }
    if (name == "btn_Motify_Status") {
      editor_.release = msg.sender && msg.sender->IsSelected();
      return;
    }
    if (name == "chk_Modify_KeyboardValue") {
      // Checking the key box starts a capture and unchecking it ends one; Show then swaps its text
      // between the prompt and the key name.
      capturing_ = msg.sender && msg.sender->IsSelected();
      Show();
      return;
    }
  }
  MacroEditorBase::Notify(msg);
}

intptr_t CPopMacroSetWnd::HandleCustomMessage(const ui::Message& msg, bool& handled) {
  const bool key = msg.id == ui::WM_KEYDOWN || msg.id == ui::WM_SYSKEYDOWN || msg.id == ui::WM_KEYUP ||
                   msg.id == ui::WM_SYSKEYUP;
  if (capturing_ && key) {
    // Every key goes to the capture, Tab and Enter too; the press sets it.
    handled = true;
    // Key releases are swallowed but change nothing.
    if (msg.id != ui::WM_KEYDOWN && msg.id != ui::WM_SYSKEYDOWN) return 0;
    const auto* info = std::any_cast<ui::KeyInfo>(&msg.payload);
    // X key codes are evdev codes plus 8, so codes of 8 or less cannot map. A code EvdevToScan
    // does not know leaves the key unchanged while the capture stays on.
    if (!info || info->nativeScanCode <= 8) return 0;
    uint32_t scan = macro::MacVkAndText::EvdevToScan(static_cast<uint16_t>(info->nativeScanCode - 8));
    if (scan) editor_.SetKey(scan);
    Show();
    if (ui::Control* c = FindControl("chk_Modify_KeyboardValue")) {
      c->SetText(editor_.keyName);
      c->Selected(true, false);
    }
    return 0;
  }
  // Switching away from the window ends a capture.
  if (msg.id == ui::WM_ACTIVATE && msg.wParam == ui::WA_INACTIVE) StopCapture();
  if (msg.id == ui::WM_INPUTLANGCHANGE) {
    // A keyboard layout change can alter the key's name, so the name is refreshed and shown again.
    editor_.RefreshKeyName();
    Show();
  }
  return MacroEditorBase::HandleCustomMessage(msg, handled);
}

MacroEditorBase* OpenMacroEditor(ui::Window& owner, int mode, const macro::EditorEvent& event,
                                 const LanguageFile& language) {
  MacroEditorBase* wnd = nullptr;
  const char* title;
  if (event.code == macro::kCodeDelay) {
    wnd = new PopMacroSetDelayWnd(mode, event, language);
    title = PopMacroSetDelayWnd::kTitle;
  } else {
    wnd = new CPopMacroSetWnd(mode, event, language);
    title = CPopMacroSetWnd::kTitle;
  }
  // On a failed create the window is deleted here and nullptr returned, so callers must check the
  // result.
  if (!wnd->Create(&owner, title, ui::Window::kToolWindow)) {
    log::Error("macro editor: %s", wnd->LoadError().c_str());
    delete wnd;
    return nullptr;
  }
  wnd->SetDeleteOnFinal(true);
  // Modal to the program without a nested loop: the result comes back as
  // a message.
  wnd->setWindowModality(Qt::ApplicationModal);
  wnd->CenterWindow();
  wnd->ShowWindow(true);
  return wnd;
}

}  // namespace pelmora::app
