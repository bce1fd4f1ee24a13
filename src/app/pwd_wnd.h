#pragma once
// PassWordWnd: asks for the password of an encrypted macro group. In
// decrypt mode "btn_ok" tries the password and stays open with "label_tip"
// shown when it does not fit; in encrypt mode it asks twice. Closes with 1
// (a password was taken), 2 ("btn_cancel") or 8 ("btn_close").

#include <functional>
#include <string>

#include "app/language.h"
#include "ui/window.h"

namespace pelmora::app {

class PassWordWnd : public ui::Window {
 public:
  static constexpr const char* kTitle = "PassWordWnd";
  using Check = std::function<bool(const std::string& password)>;

  // check (decrypt mode): whether a password opens the file.
  PassWordWnd(bool encrypt, Check check, const LanguageFile& language)
      : encrypt_(encrypt), check_(std::move(check)), language_(language) {}
  std::string GetWindowClassName() const override { return "pwdWnd"; }
  std::string GetSkinFile() override { return "pwdWnd.xml"; }
  void InitWindow() override;
  void Notify(const ui::Notify& msg) override;
  intptr_t HandleCustomMessage(const ui::Message& msg, bool& handled) override;

  // The password taken (UTF-8); cleared when the window goes.
  const std::string& password() const { return password_; }
  ~PassWordWnd() override;

 private:
  void Ok();
  void ShowTip(const char* id);

  bool encrypt_;
  Check check_;
  const LanguageFile& language_;
  std::string password_;
};

}  // namespace pelmora::app
