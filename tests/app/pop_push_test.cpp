// The DPI notice: placement, update in place, the 2-second timer and the
// hover hold.

#include "app/pop_push.h"

#include "app_fixture.h"
#include "ui/anim_layout.h"

namespace pelmora::testing {
namespace {

// One notice is created per test, topmost as a tool window, over a fixed 1280x760 work area, so
// its placement does not depend on the screen the tests run on.
class PopPushTest : public MainWndTest {
 protected:
  void SetUp() override {
    MainWndTest::SetUp();
    push_ = std::make_unique<app::CPopPush>();
    ASSERT_TRUE(push_->Create(nullptr, "", ui::Window::kToolWindow | ui::Window::kTopMost))
        << push_->LoadError();
    // This area spans x 0 to 1279 and y 0 to 759.
    push_->SetWorkAreaForTest(QRect(0, 0, 1280, 760));
  }
  void TearDown() override {
    // The notice is destroyed before the base tear-down runs.
    push_.reset();
    MainWndTest::TearDown();
  }
  app::PushInfo Info(int level, const char* value) {
    app::PushInfo info;
    info.caption = "CURRENT DPI";
    info.profile = "Profile 2";
    info.level = level;
    info.value = value;
    info.device = "Pelmora GM1";
    info.gaugeMax = 6;
    info.gaugeValue = level;
    return info;
  }
  // Reads the text of a named notice control; FindControl's result is used unchecked.
  std::string Text(const char* name) { return push_->FindControl(name)->GetText(); }
  std::unique_ptr<app::CPopPush> push_;
};

TEST_F(PopPushTest, SecondChangeWithinTwoSecondsUpdatesInPlace) {
  push_->Show(Info(2, "800"));
  Pump(400);  // the show effect ends
  EXPECT_TRUE(push_->IsShown());
  // The frame's bottom-right corner matches the work area's: QRect(0, 0, 1280, 760) has its
  // bottom-right at (1279, 759).
  EXPECT_EQ(push_->frameGeometry().bottomRight(), QPoint(1279, 759));
  EXPECT_EQ(push_->ShowEffects(), 1);
  // A second Show within the two seconds reuses the open notice: no new show effect, only new
  // texts and gauge value, and the hide timer is set again.
  push_->Show(Info(4, "3200"));
  EXPECT_EQ(push_->ShowEffects(), 1);
  EXPECT_EQ(Text("dpilevel"), "4");
  EXPECT_EQ(Text("dpivalue"), "3200");
  EXPECT_EQ(Text("dev_name"), "Pelmora GM1");
  EXPECT_EQ(Text("curmode"), "Profile 2");
  EXPECT_EQ(push_->FindControl("slider_dpi")->GetValue(), 4);
  EXPECT_TRUE(push_->HasTimer(app::CPopPush::kHideTimer));
}

TEST_F(PopPushTest, TimerHidesAndHoverHolds) {
  push_->Show(Info(1, "400"));
  // Pointer over the notice: no timer, it stays.
  push_->Dispatch(ui::Message{ui::WM_MOUSEHOVER, 0, 0, {}});
  EXPECT_FALSE(push_->HasTimer(app::CPopPush::kHideTimer));
  EXPECT_TRUE(push_->IsShown());
  // Pointer gone: the 2-second count starts again.
  push_->Dispatch(ui::Message{ui::WM_MOUSELEAVE, 0, 0, {}});
  EXPECT_TRUE(push_->HasTimer(app::CPopPush::kHideTimer));
  // Sending the timer message by hand hides the notice without waiting the two seconds.
  push_->Dispatch(ui::Message{ui::WM_TIMER, app::CPopPush::kHideTimer, 0, {}});
  EXPECT_FALSE(push_->IsShown());
  EXPECT_FALSE(push_->HasTimer(app::CPopPush::kHideTimer));
  // IsShown turns false at once, but the window stays visible until the hide effect has run.
  Pump(400);
  EXPECT_FALSE(push_->isVisible());
  // A close request only hides: the notice can show again.
  push_->Dispatch(ui::Message{ui::WM_CLOSE, 0, 0, {}});
  EXPECT_FALSE(push_->IsDestroyed());
  push_->Show(Info(3, "1600"));
  EXPECT_TRUE(push_->IsShown());
  EXPECT_EQ(push_->ShowEffects(), 2);
}

TEST_F(PopPushTest, NextFirstShowFollowsAMovedWorkArea) {
  push_->Show(Info(1, "400"));
  push_->Hide();
  // The hide must finish so the next Show is a first show and not an update in place.
  Pump(300);
  // The new area starts at y 40, so its bottom edge is 40 + 728 - 1 = 767 and its right edge 1024
  // - 1 = 1023.
  push_->SetWorkAreaForTest(QRect(0, 40, 1024, 728));
  push_->Show(Info(2, "800"));
  Pump(400);
  EXPECT_EQ(push_->frameGeometry().bottomRight(), QPoint(1023, 767));
}

}  // namespace
}  // namespace pelmora::testing
