// Recording from every keyboard under /dev/input (the opt-in evdev hold),
// on a keyboard node that umockdev emulates: offered where the node may be
// read, held only while recording, the keys recorded with the kernel's
// time stamps, and the keyboards given back on stop, focus loss, the limit,
// exit and when the window stops answering.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/macro_ui.h"
#include "app_fixture.h"
#include "macro/keyboard_layout.h"
#include "platform/fake_keyboard.h"
#include "ui/list.h"

namespace pelmora::testing {
namespace {

using namespace std::chrono_literals;

class MacroCaptureTest : public MainWndTest {
 protected:
  void SetUp() override {
    MainWndTest::SetUp();
    macro::KeyboardLayout::Current().Use("us");
    keyboard_ = std::make_unique<FakeKeyboard>();
    std::filesystem::remove("res/MacroDock/MacroData/macroConfig.json");  // an empty library
    Start({"gm1"});
    ui_ = wnd_->MacroPage();
    ASSERT_NE(ui_, nullptr);
    ui_->SetBoxHandler([this](const std::string& key, const std::string&, bool) {
      boxes_.push_back(key);
      return 1;
    });
    ASSERT_TRUE(wnd_->FindControl("btn_Mac")->Click());
    Pump(10);
    ASSERT_TRUE(wnd_->FindControl("opt_Macro_AddNewMac")->Click());
    Pump(5);
  }
  void TearDown() override {
    MainWndTest::TearDown();
    keyboard_.reset();
  }

  ui::Control* Option() const { return wnd_->FindControl("chk_Macro_Evdev"); }
  ui::List* List() const { return wnd_->Find<ui::List>("list_Macro_KeyDisplay"); }
  // Turns the hold on and starts a recording.
  void Record() {
    if (!Option()->IsSelected()) {
      ASSERT_TRUE(Option()->Click());
    }
    ASSERT_TRUE(wnd_->FindControl("btn_Macro_Record")->Click());
    ASSERT_TRUE(ui_->recording());
    ASSERT_TRUE(ui_->capturingKeyboards());
    ASSERT_TRUE(keyboard_->grabbed());
  }
  macro::MacroRecord Stored() const {
    macro::MacroLibrary lib(macro::LibraryPaths::Under("."));
    lib.Load();
    return lib.groups().at(0).macros.at(0).record;
  }

  std::unique_ptr<FakeKeyboard> keyboard_;
  app::MacroUI* ui_ = nullptr;
  std::vector<std::string> boxes_;
};

TEST_F(MacroCaptureTest, TheKeysOfTheKeyboardAreRecordedWithTheirTimesAndStopGivesItBack) {
  ASSERT_TRUE(Option()->IsVisible());  // a keyboard node may be read
  EXPECT_FALSE(Option()->IsSelected());  // off until the user asks
  EXPECT_TRUE(keyboard_->grabCalls().empty());
  Record();
  EXPECT_EQ(Setting("Macro", "CaptureKeyboards"), "1");
  EXPECT_EQ(wnd_->FindControl("lab_Macro_RecordHint")->GetText().rfind("Recording from every keyboard", 0), 0u);

  keyboard_->Type({{KEY_A, 1, 81000}, {KEY_A, 2, 81040}, {KEY_A, 0, 81090}, {KEY_B, 1, 81200}, {KEY_B, 0, 81205}});
  ASSERT_TRUE(PumpUntil([&] { return List()->GetCount() == 4; }, 10000)) << List()->GetCount();
  ASSERT_TRUE(wnd_->FindControl("btn_Macro_Record")->Click());
  EXPECT_FALSE(ui_->capturingKeyboards());
  EXPECT_EQ(keyboard_->grabCalls(), (std::vector<int>{1, 0}));

  const macro::MacroRecord r = Stored();
  ASSERT_EQ(r.num, 4);
  const uint8_t codes[] = {4, 4, 5, 5};
  const uint16_t delays[] = {90, 110, 5, 20};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(r.macVal[i], codes[i]) << i;
    EXPECT_EQ(r.macDly[i], delays[i]) << i;
  }
}

TEST_F(MacroCaptureTest, FocusLossTheLimitAndExitGiveTheKeyboardBack) {
  Record();
  wnd_->Dispatch(ui::Message{ui::WM_ACTIVATE, ui::WA_INACTIVE, 0, {}}, false);
  EXPECT_FALSE(ui_->recording());
  EXPECT_FALSE(keyboard_->grabbed());
  EXPECT_EQ(boxes_, std::vector<std::string>{"RecordFocus"});

  // 220 presses and releases: the limit stops the recording.
  Record();
  std::vector<FakeKeyboard::Key> keys;
  for (int i = 0; i < 110; ++i) {
    keys.push_back({KEY_A, 1, 1000u + 10u * i});
    keys.push_back({KEY_A, 0, 1005u + 10u * i});
  }
  keyboard_->Type(keys);
  ASSERT_TRUE(PumpUntil([&] { return !ui_->recording(); }, 10000));
  EXPECT_FALSE(keyboard_->grabbed());
  EXPECT_EQ(boxes_.back(), "RecordWarn");
  Pump(20);  // what was still queued changes nothing
  EXPECT_EQ(Stored().num, 200);

  Record();
  wnd_->Close(0);
  Pump(10);
  EXPECT_FALSE(keyboard_->grabbed());
  EXPECT_EQ(keyboard_->grabCalls(), (std::vector<int>{1, 0, 1, 0, 1, 0}));
}

TEST_F(MacroCaptureTest, AWindowThatStopsAnsweringHasTheKeyboardTakenBack) {
  Record();
  // The UI thread is stuck here (it pumps nothing) until the capture has
  // given the keyboard back by itself.
  ASSERT_TRUE(keyboard_->WaitGrabbed(false, 30s));
  // Once it answers again the recording ends and says why.
  ASSERT_TRUE(PumpUntil([&] { return !ui_->recording(); }, 10000));
  EXPECT_EQ(boxes_, std::vector<std::string>{"RecordReleased"});
  EXPECT_FALSE(ui_->capturingKeyboards());
}

}  // namespace
}  // namespace pelmora::testing
