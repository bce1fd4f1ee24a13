#pragma once
// The key assignment pop-up ("PopMouseKey"): the categories of functions, the
// six function lists, the macro library, the key combination capture and
// the gun macros for one button of the current key profile. Assigning
// reports 2028 (1, 1) to the owner, cancelling 2028 (1, 2); a cancel undoes
// what the pop-up changed (gun edits, the button's binding).
// PopMouseKeySel, the compact key selection window, is the same pop-up with
// its categories in a drop-down and its own layout file.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "macro/macro_model.h"
#include "profile/key_assign.h"
#include "ui/window.h"

namespace pelmora::profile {
class MousePage;
}

namespace pelmora::app {

inline constexpr uint32_t kMsgPopSetValue = 2028;  // wParam 1; lParam 1 applied, 2 cancelled

class PopMouseKey : public ui::Window {
 public:
  // Text of a language id, or the fallback when the language lacks it.
  using TextFn = std::function<std::string(const std::string& id, const std::string& fallback)>;

  PopMouseKey(profile::MousePage& page, int button, std::shared_ptr<ui::WindowHandle> owner, TextFn text);

  std::string GetWindowClassName() const override { return "PopMouseKey"; }
  std::string GetSkinFile() override { return "popmousekey.xml"; }
  void InitWindow() override;
  void Notify(const ui::Notify& msg) override;
  intptr_t HandleCustomMessage(const ui::Message& msg, bool& handled) override;

  int Button() const { return button_; }
  bool Capturing() const { return capturing_; }
  // The current profile changed under the pop-up: show the button's binding
  // in it.
  void Refresh();

 protected:
  // The category shown, and showing one (the option column here).
  virtual profile::Category CurrentCategory() const;
  virtual void ShowCategory(profile::Category c);
  // How the mouse and shortcut items carry their code.
  virtual profile::ItemCodeRule CodeRule() const { return profile::ItemCodeRule::UpToUnderscore; }
  // The left-button macro switch: only on mice of the memory family.
  virtual bool OffersLeftMacro() const;
  void OnCategoryChosen(profile::Category c);
  profile::MousePage& Page() const { return page_; }
  std::string Text(const std::string& id, const std::string& fallback) const;

 private:
  void FillLists();
  void FillMacros(int group);
  void FillGuns();
  void ShowGunFields(int index);
  profile::Selection CurrentSelection() const;
  // The left-button switch and the colour options of the macro and gun
  // pages, from the binding and the lighting.
  void ShowMacroOptions();
  void OnLeftMacroSwitch(ui::Control* sender);
  void StartCapture();
  void EndCapture();
  void Finish(bool assigned);
  void AssignGun();

  profile::MousePage& page_;
  int button_;
  std::shared_ptr<ui::WindowHandle> owner_;
  TextFn text_;
  // Undone on cancel.
  profile::KeyBinding bindingAtOpen_;
  std::vector<macro::MacroEntry> gunsAtOpen_;
  bool capturing_ = false;
  bool finished_ = false;
  bool filling_ = false;
};

}  // namespace pelmora::app
