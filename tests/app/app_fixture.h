#pragma once
// The main window on an emulated bus, offscreen, in a fresh data root that
// is the current directory for the test.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/main_wnd.h"
#include "sim/sim_bus.h"
#include "support/temp_dir.h"
#include "ui/application.h"
#include "ui/container.h"

namespace pelmora::testing {

ui::Application& App();
void Pump(int ms = 0);
// Pumps until done() holds or ms have passed; answers done().
bool PumpUntil(const std::function<bool()>& done, int ms = 5000);
// Runs act once the window find() returns is shown (find is asked again
// every 10 ms, for 5 s at most): for acting inside a modal window's loop.
void WhenShown(std::function<ui::Window*()> find, std::function<void(ui::Window&)> act);

class MainWndTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Writes a key of res/Set.ini (before the window starts, or between steps).
  void Set(const std::string& section, const std::string& key, const std::string& value);
  // Plugs the models in and starts the main window.
  void Start(const std::vector<std::string>& models, const std::string& commandLine = {});
  // Starts also the device listener and the macro threads.
  bool listen_ = false;
  // Tray icon, autostart entry and hot key as the program has them.
  bool integrate_ = false;
  // The service link, to the gateway of [Link] ssGateUrl.
  bool link_ = false;
  std::string exePath_ = "/usr/bin/pelmora";
  // The sound lighting's level source (made with the listener); empty: none given.
  std::function<std::unique_ptr<sound::LevelSource>()> soundSource_;
  // Where the autostart entry goes; empty: the session's folder.
  std::string autostartDir_;
  // Lets the bus deliver its events and the window handle them.
  void Settle();
  std::string Setting(const std::string& section, const std::string& key) const;
  bool Visible(const char* name) const;
  // Names of the device bar's buttons, row by row.
  std::vector<std::vector<std::string>> BarRows() const;

  std::unique_ptr<TempDir> dir_;
  std::string oldCwd_;
  std::unique_ptr<sim::SimBus> bus_;
  std::vector<std::shared_ptr<sim::EmulatedMouse>> mice_;
  app::CQ630MainWnd* wnd_ = nullptr;
};

}  // namespace pelmora::testing
