#include "app/msg_wnd.h"

#include <QCoreApplication>

#include "app/app_messages.h"
#include "log/log.h"
#include "ui/control.h"

namespace pelmora::app {
namespace {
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
  bool endProgram = quit_ && (name == "confirm_btn" || name == "closebtn");
  if (name == "confirm_btn") {
    Close(1);
  } else if (name == "cancel_btn" || name == "closebtn") {
    Close(0);
  } else {
    return;
  }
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
    if (value.empty()) return;
    if (ui::Control* c = FindControl(name)) c->SetText(value);
  };
  set("MessageTitle", title);
  set("MessageText", text);
  set("confirm_btn", confirm);
  set("cancel_btn", cancel);
}

void CMsgWnd::SetMessageText(const std::string& text) {
  if (ui::Control* c = FindControl("MessageText")) c->SetText(text);
}

int CMsgWnd::MessageBox(ui::Window* parent, const std::string& title, const std::string& text, int type,
                        const std::string& confirm, const std::string& cancel) {
  auto* box = new CMsgWnd(type, false);
  box->SetDeleteOnFinal(true);
  if (!box->Create(parent, kTitle, ui::Window::kToolWindow)) {
    log::Error("message box: %s", box->LoadError().c_str());
    delete box;
    return 0;
  }
  box->CenterWindow();
  box->SetTexts(title, text, confirm, cancel);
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
  box->CenterWindow();
  box->SetTexts(title, text, {}, cancel);
  box->ShowWindow(true);
  return box;
}

}  // namespace pelmora::app
