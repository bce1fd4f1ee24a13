// The shell around the main window: tray icon and menu, autostart entry at
// start-up, hot key refusal without X11.

#include <QApplication>
#include <QMenu>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app_fixture.h"
#include "log/log.h"
#include "ui/tray_icon.h"

namespace pelmora::testing {
namespace {

QMenu* OpenMenu() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* menu = qobject_cast<QMenu*>(w); menu && menu->isVisible()) return menu;
  return nullptr;
}

TEST_F(MainWndTest, TrayIconMenuShowsAndExits) {
  integrate_ = true;
  ::setenv("XDG_CONFIG_HOME", (*dir_ / "config").c_str(), 1);
  Set("Device", "OKA_GM1En", "1");
  Start({"gm1"});
  ASSERT_NE(wnd_->Tray(), nullptr);
  EXPECT_TRUE(wnd_->Tray()->IsCreated());
  wnd_->HideToTray();

  wnd_->Dispatch(ui::Message{ui::kTrayMessage, 1, ui::WM_RBUTTONUP, {}});
  Pump(10);
  QMenu* menu = OpenMenu();
  ASSERT_NE(menu, nullptr);
  std::vector<std::string> items;
  for (QAction* a : menu->actions())
    if (!a->isSeparator()) items.push_back(a->text().toStdString());
  EXPECT_EQ(items, (std::vector<std::string>{"Show Pelmora", "Exit"}));
  menu->close();

  // Double click: back from the tray.
  wnd_->Dispatch(ui::Message{ui::kTrayMessage, 1, ui::WM_LBUTTONDBLCLK, {}});
  EXPECT_FALSE(wnd_->IsHiddenToTray());
  EXPECT_TRUE(wnd_->isVisible());
  // No X11 here: Alt+P is refused and start-up goes on.
  EXPECT_FALSE(wnd_->HotKeyRegistered());
}

TEST_F(MainWndTest, StartUpWritesOrLeavesTheAutostartEntry) {
  integrate_ = true;
  exePath_ = "/opt/My Games/pelmora";
  std::string config = *dir_ / "config";
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  Set("Set", "AutomaticallyOpenEn", "1");
  Set("Set", "AutomaticallyHideEn", "1");
  Set("Set", "SoftName", "Pelmora");
  Start({"gm1"});
  std::ifstream in(config + "/autostart/Pelmora.desktop");
  ASSERT_TRUE(in);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("\nExec=\"/opt/My Games/pelmora\" -silent\n"), std::string::npos) << text.str();
}

}  // namespace
}  // namespace pelmora::testing
