#pragma once
// The program's one message window. Its type picks the skin: 1 "msg.xml",
// 2 "msg3.xml", 3 "msg4.xml", any other "msg2.xml". "confirm_btn" closes it
// with 1, "cancel_btn", "closebtn" and a close request with 0. With the quit
// flag set, "confirm_btn" and "closebtn" also end the program.

#include <functional>
#include <string>

#include "ui/window.h"

namespace pelmora::app {

class CMsgWnd : public ui::Window {
 public:
  static constexpr const char* kTitle = "msgwnd";

  explicit CMsgWnd(int type = 0, bool quit = false) : type_(type), quit_(quit) {}
  std::string GetWindowClassName() const override { return "MsgWnd"; }
  std::string GetSkinFile() override;
  void Notify(const ui::Notify& msg) override;

  // Sets the texts that are not empty.
  void SetTexts(const std::string& title, const std::string& text, const std::string& confirm = {},
                const std::string& cancel = {});
  void SetMessageText(const std::string& text);
  // A shell command the message asks the user to run (skins that have
  // "MessageCommand"): shown apart in a fixed-width font, with "copy_btn"
  // to put it on the clipboard. Empty: none.
  void SetCommand(const std::string& command);
  int Type() const { return type_; }
  bool QuitFlag() const { return quit_; }
  // What ending the program means; by default the application's loop quits.
  static void SetQuitHandler(std::function<void()> handler);

  // Modal message box over parent: returns 1 (confirm) or 0.
  static int MessageBox(ui::Window* parent, const std::string& title, const std::string& text, int type,
                        const std::string& confirm = {}, const std::string& cancel = {});
  // Modeless message window (type 0); deletes itself when closed.
  static CMsgWnd* ShowModeless(ui::Window* parent, const std::string& title, const std::string& text,
                               const std::string& cancel = {});

 private:
  // Makes the window tall enough for its texts (never smaller than the skin).
  void FitToText();

  int type_;
  bool quit_;
  int skinHeight_ = 0;
};

}  // namespace pelmora::app
