/*
 * Runs the message window. The type given at construction picks the skin, and clicks close the
 * window with 1 or 0; with the quit flag set, they also end the program through one handler shared
 * by the whole process. Every text setter resizes the window so the message row gets the height
 * the other visible rows leave. The static helpers create a self-deleting window and fill its
 * texts before centring it.
 */
#include "app/msg_wnd.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <algorithm>

#include "app/app_messages.h"
#include "log/log.h"
#include "ui/container.h"
#include "ui/control.h"

namespace pelmora::app {
namespace {
// A function-local static, shared by every window and empty until SetQuitHandler sets it.
std::function<void()>& QuitHandler() {
  static std::function<void()> handler;
  return handler;
}
}  // namespace

void CMsgWnd::SetQuitHandler(std::function<void()> handler) { QuitHandler() = std::move(handler); }

std::string CMsgWnd::GetSkinFile() {
  switch (type_) {
    case 1:
      return "msg.xml";
    case 2:
      return "msg3.xml";
    case 3:
      return "msg4.xml";
    default:
      return "msg2.xml";
  }
}

void CMsgWnd::Notify(const ui::Notify& msg) {
  if (!msg.Is(ui::notify::kClick)) return;
  const std::string& name = msg.senderName;
  if (name == "copy_btn") {
    if (ui::Control* command = FindControl("MessageCommand"))
      QGuiApplication::clipboard()->setText(QString::fromStdString(command->GetText()));
    return;
  }
  // "cancel_btn" never ends the program, even with the quit flag set, and any other name returns
  // without closing.
  bool endProgram = quit_ && (name == "confirm_btn" || name == "closebtn");
  if (name == "confirm_btn") {
    Close(1);
  } else if (name == "cancel_btn" || name == "closebtn") {
    Close(0);
  } else {
    return;
  }
  // With no handler set, the application's event loop exits with code 0.
  if (endProgram) {
    log::Info("message window closed with quit flag: ending");
    if (QuitHandler())
      QuitHandler()();
    else
      QCoreApplication::exit(0);
  }
}

void CMsgWnd::SetTexts(const std::string& title, const std::string& text, const std::string& confirm,
                       const std::string& cancel) {
  auto set = [this](const char* name, const std::string& value) {
    // Empty values keep the skin's own text, so callers can pass {} for a default label.
    if (value.empty()) return;
    if (ui::Control* c = FindControl(name)) c->SetText(value);
  };
  set("MessageTitle", title);
  set("MessageText", text);
  set("confirm_btn", confirm);
  set("cancel_btn", cancel);
  FitToText();
}

void CMsgWnd::SetMessageText(const std::string& text) {
  if (ui::Control* c = FindControl("MessageText")) c->SetText(text);
  FitToText();
}

void CMsgWnd::SetCommand(const std::string& command) {
  ui::Control* field = FindControl("MessageCommand");
  if (!field) return;
  field->SetText(command);
  field->SetVisible(!command.empty());
  if (ui::Control* copy = FindControl("copy_btn")) copy->SetVisible(!command.empty());
  const QMargins pad = field->GetPadding();
  // The field's height is its wrapped text height at the window width less its side padding.
  field->SetFixedHeight(field->TextHeightFor(width() - pad.left() - pad.right()));
  FitToText();
}

void CMsgWnd::FitToText() {
  auto* root = dynamic_cast<ui::Container*>(FindControl("root"));
  ui::Control* text = FindControl("MessageText");
  if (!root || !text) return;
  // The first call records the skin's height, which stays the lower bound afterwards.
  if (!skinHeight_) skinHeight_ = height();
  // Every other row of the skin has a fixed height; the message takes the rest.
  int rows = 0;
  for (int i = 0; i < root->GetCount(); ++i) {
    ui::Control* item = root->GetItemAt(i);
    if (item == text || !item->IsVisible()) continue;
    rows += item->GetFixedHeight() + item->GetPadding().top() + item->GetPadding().bottom();
  }
  // Rows totalling 140 and a message 60 high give 212, so a 180-high skin grows to 212; a 20-high
  // message gives 172, and the window stays at 180.
  const int wanted = rows + text->TextHeightFor(width()) + 12;  // a little air above the buttons
  resize(width(), std::max(skinHeight_, wanted));
}

int CMsgWnd::MessageBox(ui::Window* parent, const std::string& title, const std::string& text, int type,
                        const std::string& confirm, const std::string& cancel) {
  auto* box = new CMsgWnd(type, false);
  box->SetDeleteOnFinal(true);
  // On a failed load the box is deleted here and 0 is returned, the same as a cancel.
  if (!box->Create(parent, kTitle, ui::Window::kToolWindow)) {
    log::Error("message box: %s", box->LoadError().c_str());
    delete box;
    return 0;
  }
  box->SetTexts(title, text, confirm, cancel);
  // Centring comes after SetTexts so the fitted height is used.
  box->CenterWindow();  // at the size the texts gave it
  // The parent is told before ShowModal blocks.
  if (parent) parent->PostMessage(ui::Message{kMsgPopupModal, 0, 0, {}});
  return box->ShowModal();
}

CMsgWnd* CMsgWnd::ShowModeless(ui::Window* parent, const std::string& title, const std::string& text,
                               const std::string& cancel) {
  auto* box = new CMsgWnd(0, false);
  box->SetDeleteOnFinal(true);
  if (!box->Create(parent, kTitle)) {
    log::Error("message window: %s", box->LoadError().c_str());
    delete box;
    return nullptr;
  }
  box->SetTexts(title, text, {}, cancel);
  box->CenterWindow();
  box->ShowWindow(true);
  return box;
}

}  // namespace pelmora::app
