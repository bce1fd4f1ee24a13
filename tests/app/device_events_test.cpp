// Messages of the device side reaching the main window: the DPI notice on a
// DPI key, media keys sent to the mouse, the memory-full notice, the
// language switch, and the [PublicLed] table.

#include "app/app_messages.h"
#include "app/mouse_ui.h"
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

// Gives button `button` of the gm1's four stored profiles another code.
void StoreKey(int button, int code) {
  profile::MouseConfig config;
  ASSERT_EQ(config.Load(kGm1Folder), profile::LoadResult::Loaded);
  for (auto& keys : config.profiles) keys.at(profile::ButtonName(button)).keyValue = code;
  ASSERT_TRUE(config.Save(profile::MouseConfig::ProfilePath(kGm1Folder)));
}

profile::MouseConfig Stored() {
  profile::MouseConfig config;
  EXPECT_EQ(config.Load(kGm1Folder), profile::LoadResult::Loaded);
  return config;
}

// The gm1's DPI key: button 5 (code 6).
constexpr uintptr_t kDpiKey = 5 << 8;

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
  wnd_->Dispatch(ui::Message{app::kMsgDpiLevel, 2 + kDpiKey, 1, {}});
  EXPECT_FALSE(wnd_->PushWindow()->IsShown());
  // A level that came with a button that is no DPI key is not recorded, and not announced.
  wnd_->Dispatch(ui::Message{app::kMsgDpiLevel, 2, 0, {}});
  EXPECT_FALSE(wnd_->PushWindow()->IsShown());
  wnd_->Dispatch(ui::Message{app::kMsgDpiLevel, 2 + kDpiKey, 0, {}});
  EXPECT_TRUE(wnd_->PushWindow()->IsShown());
}

TEST_F(MainWndTest, DpiNoticeShowsTheLevelWhenTheProfileCannotBeRead) {
  Set("Set", "DpiPopEn", "1");
  Set("Device", "OKA_GM1En", "1");
  StoreDpiGear(0, 1);
  Start({"gm1"});
  wnd_->Dispatch(ui::Message{app::kMsgDpiLevel, 0 + kDpiKey, 0, {}});
  EXPECT_EQ(NoticeText(*wnd_, "dpivalue"), "400");
  // Levels beyond the six have no stored value.
  wnd_->Dispatch(ui::Message{app::kMsgDpiLevel, 7 + kDpiKey, 0, {}});
  EXPECT_EQ(NoticeText(*wnd_, "dpivalue"), "Level 8");
  // The first level is stored by the page's writer: let it finish, or it
  // would write the profile back over the broken one.
  ASSERT_TRUE(wnd_->MousePage()->page().WaitForSaves());
  ASSERT_TRUE(platform::WriteFileAtomic(profile::MouseConfig::ProfilePath(kGm1Folder), "{ broken"));
  wnd_->Dispatch(ui::Message{app::kMsgDpiLevel, 1 + kDpiKey, 0, {}});
  EXPECT_EQ(NoticeText(*wnd_, "dpilevel"), "2");
  EXPECT_EQ(NoticeText(*wnd_, "dpivalue"), "Level 2");
}

TEST_F(MainWndTest, ChangesMadeOnTheMouseReachThePageAndTheProfileFile) {
  Set("Device", "OKA_GM1En", "1");
  StoreKey(8, 21);  // button 8 (slot 9) becomes "LED Mode"
  listen_ = true;
  Start({"gm1"});
  const profile::MousePage& page = wnd_->MousePage()->page();
  ASSERT_NE(Stored().cruseldpi, 3);

  // The DPI key (button 5, slot 6): shown and stored.
  ASSERT_TRUE(mice_[0]->PressDpi(6, 3));
  mice_[0]->Release(6);
  ASSERT_TRUE(WaitUntil([] { return Stored().cruseldpi == 3; }, 3000)) << "the level was not stored";
  EXPECT_EQ(page.config().cruseldpi, 3);
  EXPECT_TRUE(wnd_->FindControl("chk_MouseAdv_SelDPI3")->IsSelected());
  // A level reported with a button that is no DPI key: shown, not stored.
  ASSERT_TRUE(mice_[0]->PressDpi(1, 4));
  mice_[0]->Release(1);
  ASSERT_TRUE(WaitUntil([&] { return page.config().cruseldpi == 4; }, 3000)) << "the page did not show the level";
  EXPECT_EQ(Stored().cruseldpi, 3);

  // The profile key (button 9, slot 10): the profile the mouse reports is
  // shown and stored; the DPI report of its press is not.
  mice_[0]->SetProfile(2);
  ASSERT_TRUE(mice_[0]->Press(10));
  mice_[0]->Release(10);
  ASSERT_TRUE(WaitUntil([] { return Stored().curporfile == 2; }, 3000)) << "the profile was not stored";
  EXPECT_EQ(page.config().curporfile, 2);
  EXPECT_EQ(Stored().cruseldpi, 3);

  // "LED Mode" (in the profile the mouse moved to): the next offered mode, stored.
  const int next = page.NextLedMode();
  ASSERT_NE(next, page.config().curselmode);
  ASSERT_TRUE(mice_[0]->Press(9));
  mice_[0]->Release(9);
  ASSERT_TRUE(WaitUntil([&] { return Stored().curselmode == next; }, 3000)) << "the mode was not stored";
  EXPECT_EQ(page.config().curselmode, next);
  // None of these was an edit of the user.
  EXPECT_FALSE(page.dirty());
}

// The profile the mouse reports is stored by the page's writer; the buttons
// the listener acts on are read from that file, so they are read only once
// it is there.
TEST_F(MainWndTest, TheListenerTakesUpTheButtonsOfTheProfileTheMouseMovedTo) {
  Set("Device", "OKA_GM1En", "1");
  {
    profile::MouseConfig config;
    ASSERT_EQ(config.Load(kGm1Folder), profile::LoadResult::Loaded);
    ASSERT_EQ(config.curporfile, 0);
    config.profiles[2].at(profile::ButtonName(3)).keyValue = 17;
    ASSERT_TRUE(config.Save(profile::MouseConfig::ProfilePath(kGm1Folder)));
  }
  listen_ = true;
  Start({"gm1"});
  auto codeOfButton3 = [&] {
    auto assignment = wnd_->Bindings().Assignment(0, 3);
    return assignment ? assignment->keyValue : -1;
  };
  ASSERT_TRUE(WaitUntil([&] { return codeOfButton3() >= 0; }, 3000));
  ASSERT_NE(codeOfButton3(), 17);

  {
    // The writer cannot store the profile yet (the service link holds the file).
    std::lock_guard hold(profile::ProfileFileMutex());
    wnd_->Dispatch(ui::Message{app::kMsgProfile, 2 + (9 << 8), 0, {}});  // the profile key, button 9
  }
  EXPECT_TRUE(WaitUntil([&] { return codeOfButton3() == 17; }, 3000)) << "the listener kept the old profile";
  EXPECT_EQ(Stored().curporfile, 2);
}

TEST_F(MainWndTest, AButtonChangedByAnApplyActsAsWrittenWithoutANewSelection) {
  Set("Device", "OKA_GM1En", "1");
  listen_ = true;
  Start({"gm1"});
  app::MouseUI& ui = *wnd_->MousePage();
  profile::MousePage& page = ui.page();
  // Button 8 (slot 9) becomes "LED Mode" on the page and is written.
  ASSERT_NE(page.config().CurrentProfile()->at(profile::ButtonName(8)).keyValue, 21);
  for (auto& keys : page.config().profiles) keys.at(profile::ButtonName(8)).keyValue = 21;
  page.MarkChanged();
  ui.Apply();
  ASSERT_EQ(ui.LastOutcome().status, device::ApplyStatus::Done);
  wnd_->Bindings().WaitLoaded();

  const int next = page.NextLedMode();
  ASSERT_NE(next, page.config().curselmode);
  ASSERT_TRUE(mice_[0]->Press(9));
  mice_[0]->Release(9);
  EXPECT_TRUE(WaitUntil([&] { return Stored().curselmode == next; }, 3000))
      << "the button acts as it did before the apply";
  EXPECT_EQ(page.config().curselmode, next);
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
