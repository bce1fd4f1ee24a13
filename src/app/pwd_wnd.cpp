/*
 * Asks for a password in one of two modes. In encrypt mode two entries must be non-empty and
 * equal. In decrypt mode the typed text goes to the check function and is accepted only when it
 * returns true. An accepted password is kept and the window closes with 1; a rejected one shows a
 * tip and leaves the window open, and typing hides the tip again. Escape cancels with 2, and the
 * destructor overwrites the kept password with zero characters.
 */
#include "app/pwd_wnd.h"

#include <QLineEdit>
#include <algorithm>

#include "app/macro_editors.h"
#include "ui/control.h"
#include "ui/edit.h"

namespace pelmora::app {

// Overwrites the characters in place, keeping the length, before the string's memory is released.
PassWordWnd::~PassWordWnd() { std::fill(password_.begin(), password_.end(), '\0'); }

void PassWordWnd::InitWindow() {
  SetPopupTexts(*this, language_);
  if (ui::Control* title = FindControl("label_title")) {
    // The export title is used in encrypt mode; when the id is missing from the language, the
    // skin's title stays.
    const char* id = encrypt_ ? "pwd_title_export" : "pwd_title";
    if (auto t = FindText(language_.MacroPopUI, id)) title->SetText(*t);
  }
  if (ui::Control* again = FindControl("lay_pwd_confirm")) again->SetVisible(encrypt_);
  if (ui::Control* tip = FindControl("label_tip")) tip->SetVisible(false);
  if (auto* e = Find<ui::Edit>("edit_pwd")) e->LineEdit()->setFocus(Qt::OtherFocusReason);
}

void PassWordWnd::ShowTip(const char* id) {
  ui::Control* tip = FindControl("label_tip");
  if (!tip) return;
  if (auto t = FindText(language_.MacroPopUI, id)) tip->SetText(*t);
  tip->SetVisible(true);
}

void PassWordWnd::Ok() {
  auto* edit = Find<ui::Edit>("edit_pwd");
  if (!edit) return;
  std::string typed = edit->GetText();
  // Without a check function decrypt mode never accepts a password.
  if (encrypt_) {
    auto* again = Find<ui::Edit>("edit_pwd2");
    // An empty first entry, or a skin without the second field, counts as a mismatch too.
    if (typed.empty() || !again || again->GetText() != typed) {
      ShowTip("pwd_mismatch");
      return;
    }
  } else if (!check_ || !check_(typed)) {
    // Wrong password or a damaged file: the user may try again.
    ShowTip("pwd_wrong");
    // The whole entry is selected so the next typing replaces it.
    edit->LineEdit()->selectAll();
    return;
  }
  // The typed text is kept only on success.
  password_ = std::move(typed);
  Close(1);
}

void PassWordWnd::Notify(const ui::Notify& msg) {
  const std::string& name = msg.senderName;
  if (msg.Is(ui::notify::kTextChanged) && (name == "edit_pwd" || name == "edit_pwd2")) {
    if (ui::Control* tip = FindControl("label_tip")) tip->SetVisible(false);
    return;
  }
  if (msg.Is(ui::notify::kReturn) && (name == "edit_pwd" || name == "edit_pwd2")) {
    Ok();
    return;
  }
  if (msg.Is(ui::notify::kSelectChanged) && name == "check_show") {
    // A notification with no sender hides the characters.
    const bool show = msg.sender && msg.sender->IsSelected();
    // Both fields switch, even in decrypt mode where the second one is hidden.
    for (const char* e : {"edit_pwd", "edit_pwd2"})
      if (auto* edit = Find<ui::Edit>(e)) edit->LineEdit()->setEchoMode(show ? QLineEdit::Normal : QLineEdit::Password);
    return;
  }
  if (!msg.Is(ui::notify::kClick)) return;
  if (name == "btn_ok") {
    Ok();
  } else if (name == "btn_cancel") {
    Close(2);
  } else if (name == "btn_close") {
    Close(8);
  }
}

intptr_t PassWordWnd::HandleCustomMessage(const ui::Message& msg, bool& handled) {
  // Escape counts as "btn_cancel" (2), not as "btn_close" (8).
  if (msg.id == ui::WM_KEYDOWN && msg.wParam == ui::VK_ESCAPE) {
    Close(2);
    handled = true;
  }
  return 0;
}

}  // namespace pelmora::app
