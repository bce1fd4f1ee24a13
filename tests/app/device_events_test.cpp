// Messages of the device side reaching the main window: the DPI notice on a
// DPI key, media keys sent to the mouse, the memory-full notice, the
// language switch, and the [PublicLed] table.

#include "app/app_messages.h"
#include "app/msg_wnd.h"
#include "app/pop_push.h"
#include "app_fixture.h"
#include "platform/atomic_file.h"
#include "profile/mouse_config.h"

namespace pelmora::testing {
namespace {

constexpr const char* kGm1Folder = "./res/DodazAzev/MouseA";

// Gives DPI level `level` of the gm1's stored profile another gear.
void StoreDpiGear(int level, int gear) {
  profile::MouseConfig config;
  ASSERT_EQ(config.Load(kGm1Folder), profile::LoadResult::Loaded);
  config.dpiLevels[level].gear = gear;
  ASSERT_TRUE(config.Save(profile::MouseConfig::ProfilePath(kGm1Folder)));
}

std::string NoticeText(app::CQ630MainWnd& wnd, const char* control) {
  return wnd.PushWindow()->FindControl(control)->GetText();
}

bool WaitUntil(const std::function<bool()>& ready, int ms) {
  for (int waited = 0; waited < ms; waited += 10) {
    if (ready()) return true;
    Pump(10);
  }
  return ready();
}

TEST_F(MainWndTest, DpiKeyOnTheMouseShowsTheNoticeWhenEnabled) {
  for (const char* enabled : {"0", "1"}) {
    SCOPED_TRACE(enabled);
    TearDown();
    mice_.clear();
    SetUp();
    Set("Set", "DpiPopEn", enabled);
    Set("Device", "OKA_GM1En", "1");
    StoreDpiGear(2, 9);  // gear 9 of the model's table reads 3600
    listen_ = true;
    Start({"gm1"});
    ASSERT_NE(wnd_->PushWindow(), nullptr);
    ASSERT_TRUE(mice_[0]->PressDpi(6, 2));
    mice_[0]->Release(6);
    bool shown = WaitUntil([&] { return wnd_->PushWindow()->IsShown(); }, 1500);
    EXPECT_EQ(shown, std::string(enabled) == "1");
    if (shown) {
      EXPECT_EQ(wnd_->PushWindow()->FindControl("dpilevel")->GetText(), "3");
      EXPECT_EQ(NoticeText(*wnd_, "dpivalue"), "3600");
      EXPECT_EQ(wnd_->PushWindow()->FindControl("dev_name")->GetText(), "Pelmora GM1");
      EXPECT_EQ(wnd_->PushWindow()->FindControl("DPIText")->GetText(), "CURRENT DPI");
    }
  }
}

TEST_F(MainWndTest, DpiMessageOfAnotherDeviceShowsNothing) {
  Set("Set", "DpiPopEn", "1");
  Set("Device", "OKA_GM1En", "1");
  Start({"gm1", "gm2"});
  wnd_->Dispatch(ui::Message{app::kMsgDpiLevel, 2, 1, {}});
  EXPECT_FALSE(wnd_->PushWindow()->IsShown());
  wnd_->Dispatch(ui::Message{app::kMsgDpiLevel, 2, 0, {}});
  EXPECT_TRUE(wnd_->PushWindow()->IsShown());
}

TEST_F(MainWndTest, DpiNoticeShowsTheLevelWhenTheProfileCannotBeRead) {
  Set("Set", "DpiPopEn", "1");
  Set("Device", "OKA_GM1En", "1");
  StoreDpiGear(0, 1);
  Start({"gm1"});
  wnd_->Dispatch(ui::Message{app::kMsgDpiLevel, 0, 0, {}});
  EXPECT_EQ(NoticeText(*wnd_, "dpivalue"), "400");
  // Levels beyond the six have no stored value.
  wnd_->Dispatch(ui::Message{app::kMsgDpiLevel, 7, 0, {}});
  EXPECT_EQ(NoticeText(*wnd_, "dpivalue"), "Level 8");
  ASSERT_TRUE(platform::WriteFileAtomic(profile::MouseConfig::ProfilePath(kGm1Folder), "{ broken"));
  wnd_->Dispatch(ui::Message{app::kMsgDpiLevel, 1, 0, {}});
  EXPECT_EQ(NoticeText(*wnd_, "dpilevel"), "2");
  EXPECT_EQ(NoticeText(*wnd_, "dpivalue"), "Level 2");
}

TEST_F(MainWndTest, MediaMessagesReachTheSelectedMouse) {
  Set("Device", "OKA_GM2En", "1");
  Set("Device", "OKA_GM2", "1");
  Start({"gm1", "gm2"});
  ASSERT_EQ(wnd_->SelDevice(), 1);
  wnd_->Dispatch(ui::Message{app::kMsgMedia, 32, 1, {}});  // volume up
  wnd_->Dispatch(ui::Message{app::kMsgMedia, 37, 1, {}});  // play/pause
  EXPECT_EQ(mice_[1]->Emitted(), (std::vector<std::string>{"consumer 00E9", "consumer 00CD"}));
  EXPECT_TRUE(mice_[0]->Emitted().empty());
}

TEST_F(MainWndTest, MemoryFullNoticeAndLanguageMessage) {
  Set("Device", "OKA_GM1En", "1");
  Start({"gm1"});
  wnd_->Dispatch(ui::Message{app::kMsgMemoryFull, 0, 0, {}});
  auto* note = dynamic_cast<app::CMsgWnd*>(ui::Window::FindWindowByTitle(app::CMsgWnd::kTitle));
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->FindControl("MessageTitle")->GetText(), "Note");
  EXPECT_EQ(note->FindControl("cancel_btn")->GetText(), "OK");
  note->Close(0);

  wnd_->Dispatch(ui::Message{app::kMsgChangeLanguage, 0, 0, std::string("lan_cn")});
  EXPECT_EQ(wnd_->LanguageIndexInUse(), 0);
  EXPECT_EQ(wnd_->FindControl("btn_switch")->GetText(), "切换设备");
}

TEST_F(MainWndTest, PublicLedTableKeepsNamesWithValues) {
  Set("PublicLed", "Breath", "3");
  Set("PublicLed", "Empty", "");
  Set("PublicLed", "Wave", "12");
  Start({});
  EXPECT_EQ(wnd_->PublicLed(), (std::map<std::string, int>{{"Breath", 3}, {"Wave", 12}}));
}

}  // namespace
}  // namespace pelmora::testing
