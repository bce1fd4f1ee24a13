#pragma once
// The version window: the installed and newest version (from the local and
// the server's version files), a connectivity check, the installer and the
// installer download. Network work runs on worker threads; results come
// back as messages, so the window never blocks.

#include <string>

#include "app/background_jobs.h"
#include "ui/window.h"

namespace pelmora::app {

struct UpdateSettings {
  std::string libexecDir;   // where installed helper programs live
  std::string releasePage;  // https: opened when no installer is installed
  std::string installerUrl; // what "btn_TempBtn" downloads
  std::string downloadDir;  // where it goes
};
// [Update] of res/Set.ini with the defaults filled in.
UpdateSettings LoadUpdateSettings(const std::string& libexecDir);

class SoftVersion : public ui::Window {
 public:
  static constexpr const char* kTitle = "透明窗口演示";

  explicit SoftVersion(UpdateSettings settings) : settings_(std::move(settings)) {}
  std::string GetWindowClassName() const override { return "SoftVersion"; }
  std::string GetSkinFile() override { return "SoftVersion.xml"; }
  void InitWindow() override;
  void Notify(const ui::Notify& msg) override;
  intptr_t HandleCustomMessage(const ui::Message& msg, bool& handled) override;

  const std::string& CurVersion() const { return curVersion_; }
  const std::string& MaxVersion() const { return maxVersion_; }
  int JobsRunning() const { return jobs_.Running(); }

 private:
  void ShowBox(const std::string& text);
  std::string Text(const char* id, const char* fallback) const;
  void ShowVersions();

  UpdateSettings settings_;
  std::string serverUrl_ = "0";
  std::string curVersion_ = "0";
  std::string maxVersion_ = "0";
  // Last: its threads post to this window, so they end first.
  BackgroundJobs jobs_;
};

// Is the network reachable, as NetworkManager (through Qt's network
// information backends) says? False when no backend answers.
bool IsOnline();

}  // namespace pelmora::app
