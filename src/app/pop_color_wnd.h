#pragma once
// The colour picker window ("PopColorWnd"): the palette, the fixed and
// custom colours and the fields of profile::ColourPicker. "popok" sends the
// owner 2025 (wParam the opener id, lParam the colour) and closes.

#include <memory>
#include <string>

#include "profile/colour_picker.h"
#include "ui/window.h"

namespace pelmora::app {

inline constexpr uint32_t kMsgPopColorOk = 2025;

class CPopColorWnd : public ui::Window {
 public:
  static constexpr const char* kTitle = "PopColorWnd";

  CPopColorWnd(std::string folder, std::string openerName, int openerId, uint32_t initial,
               std::shared_ptr<ui::WindowHandle> owner);

  std::string GetWindowClassName() const override { return "PopColorWnd"; }
  std::string GetSkinFile() override { return "popcolor.xml"; }
  void InitWindow() override;
  void Notify(const ui::Notify& msg) override;
  ui::Control* CreateControl(const std::string& className) override;

  const profile::ColourPicker& picker() const { return picker_; }

 private:
  void ShowColour(bool fields, bool palette);
  void Highlight();

  std::string folder_;
  std::string opener_;
  int openerId_;
  uint32_t initial_;
  std::shared_ptr<ui::WindowHandle> owner_;
  profile::ColourPicker picker_;
  bool filling_ = false;
};

}  // namespace pelmora::app
