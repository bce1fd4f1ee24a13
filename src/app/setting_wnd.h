#pragma once
// The settings window: language, start-up, DPI notice, lighting switches,
// the device page, about with the update button, and the list of linked
// phones. Opened modally by the main window ("btn_set"); its changes go to
// res/Set.ini at once. It answers text queries from the OthersUI list of the
// main window's language, so a language switch reaches it too.

#include <string>

#include "ui/window.h"

namespace pelmora::app {

class CQ630MainWnd;

class Setting : public ui::Window {
 public:
  static constexpr const char* kTitle = "setting";
  static constexpr uint32_t kMsgDeviceState = 2070;  // wParam 1: the selected device is absent

  // exePath and autostartDir serve the autostart entry; an empty dir means
  // the session's own (XDG) folder.
  Setting(CQ630MainWnd& main, bool redPoint, std::string exePath, std::string autostartDir = {});

  std::string GetWindowClassName() const override { return "setting"; }
  std::string GetSkinFile() override { return "setting.xml"; }
  void InitWindow() override;
  void Notify(const ui::Notify& msg) override;
  intptr_t HandleCustomMessage(const ui::Message& msg, bool& handled) override;
  std::optional<std::string> QueryControlText(const std::string& textId, const std::string& cls) override;

  // Phone page: one row per record of the selected mouse's phone list.
  void FillPhoneList();
  std::string PhoneListPath() const;

 private:
  void OnWindowInit();
  void ReadGeneral();
  void ShowRealtimeState(bool changed);
  void ShowSessionNotes();
  void BuildDevicePage();
  void ShowPhoneOption();
  bool PhoneLinkable() const;
  void OnDeletePhone(ui::Control* button);
  void OnDeviceButton(const std::string& name);
  void UpdateAutostart();
  void Select(const char* name, bool on);
  void SetFlag(const char* key, bool value);

  CQ630MainWnd& main_;
  bool redPoint_;
  std::string exePath_;
  std::string autostartDir_;
  int language_ = 0;
  bool autoOpen_ = false;
  bool autoHide_ = false;
  bool dpiPop_ = false;
  bool realtime_ = true;
  bool verifyApply_ = false;
  bool overallLight_ = false;
  bool play_ = false;
};

}  // namespace pelmora::app
