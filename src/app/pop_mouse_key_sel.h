#pragma once
// The compact key selection window ("PopMouseKeySel.xml", class "PopSetWnd"),
// opened from the hot spots on the mouse picture: the key pop-up with its
// categories in a drop-down, placed by the model's "/Position/MouseKeySel.json".
// Its mouse and shortcut items carry their code in two characters, and its
// macros are played by the program ("M:").

#include "app/pop_mouse_key.h"

namespace pelmora::app {

class PopMouseKeySel : public PopMouseKey {
 public:
  static constexpr const char* kTitle = "PopMouseKeySel";

  using PopMouseKey::PopMouseKey;

  std::string GetWindowClassName() const override { return "PopSetWnd"; }
  std::string GetSkinFile() override { return "PopMouseKeySel.xml"; }
  void InitWindow() override;
  void Notify(const ui::Notify& msg) override;

 protected:
  profile::Category CurrentCategory() const override;
  void ShowCategory(profile::Category c) override;
  profile::ItemCodeRule CodeRule() const override { return profile::ItemCodeRule::TwoCharacters; }
  bool OffersLeftMacro() const override { return false; }
};

}  // namespace pelmora::app
