// Device selection rules: the start device, JumpDev with one, two and four
// devices, selection by button and fix mode.

#include <QApplication>
#include <QKeyEvent>

#include "app/msg_wnd.h"
#include "app_fixture.h"
#include "device/commands.h"

namespace pelmora::testing {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// With only a gm2 and no [Device] keys, the gm2 (device index 1) is selected and its kind is
// written as chosen and enabled.
TEST_F(MainWndTest, OneDeviceOfAKindNotYetEnabledIsSelectedByItsButton) {
  Start({"gm2"});
  EXPECT_EQ(wnd_->SelDevice(), 1);
  EXPECT_EQ(Setting("Device", "OKA_GM2"), "1");
  EXPECT_EQ(Setting("Device", "OKA_GM2En"), "1");
  EXPECT_EQ(Setting("Device", "curDeviceID"), "1");
  EXPECT_FALSE(Visible("deviceOption"));
  EXPECT_EQ(wnd_->FindControl("btn_Null")->GetText(), "Pelmora GM2");
  EXPECT_EQ(wnd_->FindControl("lab_devname")->GetText(), "Pelmora GM2");
  // The selected mouse's configuration handle is the process-wide one.
  EXPECT_EQ(device::CurrentHandle(), wnd_->Finder().Row(1).hDevWr);
  // Guards against both handles being null and so comparing equal.
  EXPECT_NE(device::CurrentHandle(), nullptr);
}

// Two models fit one row; four give a row of three and a row of one.
TEST_F(MainWndTest, DevicesOfKindsNeverChosenOpenTheChooserInRowsOfThree) {
  struct Case {
    std::vector<std::string> models;
    Rows rows;
  };
  const Case cases[] = {
      {{"gm1", "gm2"}, {{"btn_display0", "btn_display1"}}},
      {{"gm1", "gm2", "gm3", "gm4"}, {{"btn_display0", "btn_display1", "btn_display2"}, {"btn_display3"}}},
  };
  // Start runs once per fixture, so each case rebuilds it; mice_ is cleared because Start appends
  // to it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.models.size());
    TearDown();
    mice_.clear();
    SetUp();
    Start(c.models);
    EXPECT_TRUE(Visible("deviceOption"));
    EXPECT_FALSE(Visible("btn_chooser_close"));  // a device must be chosen
    EXPECT_EQ(BarRows(), c.rows);
    EXPECT_EQ(Setting("Device", "OKA_GM1En"), "");  // nothing chosen yet
    EXPECT_EQ(wnd_->FindControl("btn_Null")->GetText(), "Mouse");
  }
}

TEST_F(MainWndTest, ChoosingADeviceOnTheBarSelectsAndRemembersIt) {
  Start({"gm1", "gm2"});
  ASSERT_TRUE(Visible("deviceOption"));
  // Pump lets the selection's queued work settle before the checks.
  ASSERT_TRUE(wnd_->FindControl("btn_display1")->Click());
  Pump(30);
  EXPECT_EQ(wnd_->SelDevice(), 1);
  EXPECT_FALSE(Visible("deviceOption"));
  EXPECT_EQ(Setting("Device", "OKA_GM2En"), "1");
  EXPECT_EQ(Setting("Device", "curDeviceID"), "1");
  EXPECT_EQ(wnd_->FindControl("btn_Null")->GetText(), "Pelmora GM2");
  EXPECT_EQ(device::CurrentHandle(), wnd_->Finder().Row(1).hDevWr);
}

TEST_F(MainWndTest, StartDeviceComesFromEnabledKindsAndCurDeviceID) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> device;  // [Device] keys
    int expected;
    bool chooser;
  };
  // With curDeviceID 4 naming no present device, the start falls back to the enabled gm2 (1); with
  // OKA_GM2En 0 no kind qualifies, so the chooser opens and the selection stays 0.
  const Case cases[] = {
      {"kind enabled", {{"OKA_GM2En", "1"}, {"OKA_GM2", "1"}}, 1, false},
      {"curDeviceID of an enabled kind wins",
       {{"OKA_GM1En", "1"}, {"OKA_GM1", "0"}, {"OKA_GM2En", "1"}, {"OKA_GM2", "1"}, {"curDeviceID", "1"}},
       1,
       false},
      {"curDeviceID of a kind never chosen is ignored",
       {{"OKA_GM1En", "1"}, {"OKA_GM1", "0"}, {"curDeviceID", "1"}},
       0,
       false},
      {"curDeviceID naming an absent device",
       {{"OKA_GM2En", "1"}, {"OKA_GM2", "1"}, {"curDeviceID", "4"}},
       1,
       false},
      {"a kind whose En is 0 never gives the start device", {{"OKA_GM2En", "0"}, {"OKA_GM2", "1"}}, 0, true},
  };
  // Each case needs a fresh fixture, since its [Device] keys must be written before Start.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    mice_.clear();
    SetUp();
    for (const auto& [k, v] : c.device) Set("Device", k, v);
    Start({"gm1", "gm2"});
    EXPECT_EQ(wnd_->SelDevice(), c.expected);
    EXPECT_EQ(Visible("deviceOption"), c.chooser);
  }
}

// In fix mode a click only marks the target by giving it its hot picture as normal; btn_fix then
// selects it. firstNormal is kept to check the picture comes back.
TEST_F(MainWndTest, FixModeHighlightsTheTargetAndSelectsItOnFix) {
  Set("Device", "OKA_GM1En", "1");
  Start({"gm1", "gm2"});
  ASSERT_EQ(wnd_->SelDevice(), 0);
  wnd_->SetFixMode(true);
  wnd_->ShowDeviceChooser();
  ui::Control* first = wnd_->FindControl("btn_display0");
  ui::Control* second = wnd_->FindControl("btn_display1");
  std::string firstNormal = first->GetAttribute("normalimage");
  ASSERT_TRUE(first->Click());
  EXPECT_EQ(first->GetAttribute("normalimage"), first->GetAttribute("hotimage"));
  EXPECT_TRUE(Visible("btn_fix"));
  // Another target: the first gets its own picture back.
  ASSERT_TRUE(second->Click());
  EXPECT_EQ(first->GetAttribute("normalimage"), firstNormal);
  EXPECT_EQ(second->GetAttribute("normalimage"), second->GetAttribute("hotimage"));
  EXPECT_EQ(wnd_->SelDevice(), 0);  // nothing selected yet in fix mode

  ASSERT_TRUE(wnd_->FindControl("btn_fix")->Click());
  Pump(30);
  EXPECT_EQ(wnd_->SelDevice(), 1);
  EXPECT_FALSE(wnd_->FixMode());
  EXPECT_FALSE(wnd_->FixTargetChosen());
  // Fixing writes to the mouse, announced in a pop-up.
  ASSERT_NE(wnd_->ChildPopup(), nullptr);
  EXPECT_EQ(wnd_->ChildPopup()->FindControl("MessageText")->GetText(),
            "Writing the settings to the mouse...");
}

// Focus given without a reason: Return and Space sent straight to the button leave the chooser
// hidden, while a click opens it, this time with its close button, since a device is already
// selected.
TEST_F(MainWndTest, EnterAndSpaceNeverPressTheFocusedButton) {
  Set("Device", "OKA_GM1En", "1");
  Start({"gm1", "gm2"});
  ui::Control* button = wnd_->FindControl("btn_switch");
  button->setFocus();
  Pump(10);
  for (int key : {Qt::Key_Return, Qt::Key_Space}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(button, &press);
    QApplication::sendEvent(button, &release);
  }
  Pump(10);
  EXPECT_FALSE(Visible("deviceOption"));
  // A click still works.
  ASSERT_TRUE(button->Click());
  EXPECT_TRUE(Visible("deviceOption"));
  EXPECT_TRUE(Visible("btn_chooser_close"));
  EXPECT_EQ(BarRows(), (std::vector<std::vector<std::string>>{{"btn_display0", "btn_display1"}}));
}

// Unlike the test above, focus comes with TabFocusReason, and then Space does press the button.
TEST_F(MainWndTest, SpacePressesAButtonReachedWithTab) {
  Set("Device", "OKA_GM1En", "1");
  Start({"gm1", "gm2"});
  ui::Control* button = wnd_->FindControl("btn_switch");
  button->setFocus(Qt::TabFocusReason);
  Pump(10);
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier);
  QApplication::sendEvent(button, &press);
  QApplication::sendEvent(button, &release);
  Pump(10);
  EXPECT_TRUE(Visible("deviceOption"));
}

}  // namespace
}  // namespace pelmora::testing
