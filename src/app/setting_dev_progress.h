#pragma once
// The small window shown while the settings window switches devices: once
// built it asks the main window (message 2055) to select the device of the
// chosen button, fills its bar and closes itself.

#include <memory>
#include <string>

#include "ui/window.h"

namespace pelmora::app {

class settingDevChangeProgress : public ui::Window {
 public:
  static constexpr const char* kTitle = "settingDevChangeProgress";
  static constexpr unsigned kCloseDelayMs = 250;

  settingDevChangeProgress(std::shared_ptr<ui::WindowHandle> main, std::string buttonName)
      : main_(std::move(main)), button_(std::move(buttonName)) {}
  std::string GetWindowClassName() const override { return "settingDevChangeProgress"; }
  std::string GetSkinFile() override { return "setting_devicechange_progress.xml"; }
  void Notify(const ui::Notify& msg) override;
  intptr_t HandleCustomMessage(const ui::Message& msg, bool& handled) override;

 private:
  void SetProgress(int value);
  std::shared_ptr<ui::WindowHandle> main_;
  std::string button_;
};

}  // namespace pelmora::app
