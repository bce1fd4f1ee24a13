// Arrivals and removals of emulated mice reach the main window as
// WM_DEVICECHANGE and update the selection, the device bar and the pages.

#include <QClipboard>
#include <QGuiApplication>

#include "app/msg_wnd.h"
#include "app_fixture.h"
#include "ui/container.h"

namespace pelmora::testing {
namespace {

int TabPage(app::CQ630MainWnd* wnd) { return wnd->Find<ui::TabLayout>("tab_main")->GetCurSel(); }

TEST_F(MainWndTest, UnplugAndReplugMoveTheSelectionAndThePages) {
  Set("Device", "OKA_GM1En", "1");
  Start({"gm1"});
  ASSERT_EQ(wnd_->SelDevice(), 0);
  EXPECT_EQ(TabPage(wnd_), 0);

  // A second mouse arrives: the enabled one stays selected, no chooser.
  mice_.push_back(bus_->Plug("gm2"));
  Settle();
  EXPECT_EQ(wnd_->PresentDevices(), (std::vector<int>{0, 1}));
  EXPECT_EQ(wnd_->SelDevice(), 0);
  EXPECT_FALSE(Visible("deviceOption"));

  // The selected mouse leaves: the other one is selected by its button.
  ASSERT_TRUE(bus_->Unplug(mice_[0]));
  Settle();
  EXPECT_EQ(wnd_->PresentDevices(), (std::vector<int>{1}));
  EXPECT_EQ(wnd_->SelDevice(), 1);
  EXPECT_EQ(wnd_->OldDevice(), 1);
  EXPECT_EQ(Setting("Device", "OKA_GM2En"), "1");
  EXPECT_EQ(wnd_->FindControl("lab_devname")->GetText(), "Pelmora GM2");

  // The last one leaves: pages off, the no-device pop-up over the window.
  ASSERT_TRUE(bus_->Unplug(mice_[1]));
  Settle();
  EXPECT_TRUE(wnd_->PresentDevices().empty());
  EXPECT_EQ(TabPage(wnd_), 2);
  EXPECT_FALSE(wnd_->FindControl("btn_Null")->IsEnabled());
  EXPECT_TRUE(Visible("blackWnd"));
  app::CMsgWnd* popup = wnd_->ChildPopup();
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->Type(), 2);
  EXPECT_TRUE(popup->QuitFlag());
  EXPECT_EQ(popup->FindControl("MessageTitle")->GetText(), "No device connected");

  // A mouse comes back: the pop-up goes, the mouse page returns.
  mice_.push_back(bus_->Plug("gm1"));
  Settle();
  EXPECT_EQ(wnd_->ChildPopup(), nullptr);
  EXPECT_FALSE(Visible("blackWnd"));
  EXPECT_EQ(TabPage(wnd_), 0);
  EXPECT_TRUE(wnd_->FindControl("btn_Null")->IsEnabled());
  EXPECT_EQ(wnd_->SelDevice(), 0);
}

TEST_F(MainWndTest, AMouseOnlyRootMayOpenGetsTheCommandThatFixesIt) {
  bus_->SetPermissionDenied(true);
  Start({"gm1"});
  EXPECT_TRUE(wnd_->PresentDevices().empty());
  app::CMsgWnd* popup = wnd_->ChildPopup();
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->FindControl("MessageTitle")->GetText(), "No access to the mouse");
  const std::string text = popup->FindControl("MessageText")->GetText();
  EXPECT_NE(text.find(bus_->PathOf(mice_[0])), std::string::npos) << text;
  // The command stands apart, whole, and one click copies it.
  ui::Control* command = popup->FindControl("MessageCommand");
  ASSERT_TRUE(command->IsVisible());
  EXPECT_NE(command->GetText().find("udevadm trigger"), std::string::npos) << command->GetText();
  Pump(10);
  EXPECT_GE(command->height(), command->TextHeightFor(command->width()));
  EXPECT_LE(command->geometry().bottom(), popup->FindControl("copy_btn")->mapTo(popup, QPoint(0, 0)).y());
  ASSERT_TRUE(popup->FindControl("copy_btn")->Click());
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), command->GetText());

  // A second mouse of ours arrives, still without access: the message
  // stays the access one; once access is given a replug finds the mouse.
  mice_.push_back(bus_->Plug("gm2"));
  Settle();
  ASSERT_NE(wnd_->ChildPopup(), nullptr);
  EXPECT_EQ(wnd_->ChildPopup()->FindControl("MessageTitle")->GetText(), "No access to the mouse");
  bus_->SetPermissionDenied(false);
  ASSERT_TRUE(bus_->Unplug(mice_[1]));
  mice_.push_back(bus_->Plug("gm2"));
  Settle();
  EXPECT_EQ(wnd_->PresentDevices(), (std::vector<int>{1}));
  EXPECT_EQ(wnd_->ChildPopup(), nullptr);
}

TEST_F(MainWndTest, NoMouseAtAllIsStillNoDevice) {
  Start({});
  ASSERT_NE(wnd_->ChildPopup(), nullptr);
  EXPECT_EQ(wnd_->ChildPopup()->FindControl("MessageTitle")->GetText(), "No device connected");
  EXPECT_FALSE(wnd_->ChildPopup()->FindControl("MessageCommand")->IsVisible());
  EXPECT_FALSE(wnd_->ChildPopup()->FindControl("copy_btn")->IsVisible());
}

TEST_F(MainWndTest, LastDeviceUnpluggedWhileHiddenShowsThePopUpOnlyWhenShown) {
  Set("Device", "OKA_GM1En", "1");
  Start({"gm1"});
  wnd_->HideToTray();
  ASSERT_TRUE(wnd_->IsHiddenToTray());
  ASSERT_TRUE(bus_->Unplug(mice_[0]));
  Settle();
  EXPECT_EQ(TabPage(wnd_), 2);
  EXPECT_FALSE(wnd_->FindControl("ver_mousepage")->IsEnabled());
  EXPECT_EQ(wnd_->ChildPopup(), nullptr);
  EXPECT_EQ(ui::Window::FindWindowByTitle(app::CMsgWnd::kTitle), nullptr);

  wnd_->ShowFromTray();
  Pump(10);
  EXPECT_FALSE(wnd_->IsHiddenToTray());
  ASSERT_NE(wnd_->ChildPopup(), nullptr);
  EXPECT_TRUE(wnd_->ChildPopup()->isVisible());
}

TEST_F(MainWndTest, SilentStartCountsAsHiddenForPopUps) {
  struct Case {
    const char* commandLine;
    const char* open;
    const char* hide;
    bool windowHidden;
    bool hiddenFlag;
  };
  const Case cases[] = {
      {"-silent", "1", "1", true, true},
      {"-silent", "1", "0", false, true},
      {"-SILENT", "1", "1", false, false},
      {" -silent", "1", "1", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.commandLine);
    TearDown();
    mice_.clear();
    SetUp();
    Set("Set", "AutomaticallyOpenEn", c.open);
    Set("Set", "AutomaticallyHideEn", c.hide);
    Start({}, c.commandLine);
    Pump(20);  // message 2042
    EXPECT_EQ(!wnd_->isVisible(), c.windowHidden);
    EXPECT_EQ(wnd_->IsHiddenToTray(), c.hiddenFlag);
    // No device: the pop-up waits while the window counts as hidden.
    EXPECT_EQ(wnd_->ChildPopup() == nullptr, c.hiddenFlag);
  }
}

TEST_F(MainWndTest, TrayMenuShowAndExit) {
  Set("Device", "OKA_GM1En", "1");
  Start({"gm1"});
  wnd_->HideToTray();
  wnd_->Dispatch(ui::Message{ui::kMenuCommand, 0, 0, std::string("show")});
  EXPECT_FALSE(wnd_->IsHiddenToTray());
  EXPECT_TRUE(wnd_->isVisible());
  wnd_->Dispatch(ui::Message{ui::kMenuCommand, 0, 0, std::string("exit")});
  EXPECT_TRUE(wnd_->IsDestroyed());
}

}  // namespace
}  // namespace pelmora::testing
