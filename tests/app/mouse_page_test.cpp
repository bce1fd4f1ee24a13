// The mouse page in the main window: what it shows of the selected mouse,
// edits through its controls, Apply with the progress window into the
// emulated mouse, and the reports of the mouse reaching it.

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "app/app_messages.h"
#include "app/apply_progress_wnd.h"
#include "app/mouse_ui.h"
#include "app/msg_wnd.h"
#include "app/pop_color_wnd.h"
#include "app/pop_mouse_key.h"
#include "app/pop_mouse_key_sel.h"
#include "app_fixture.h"
#include "macro/text.h"
#include "profile/mouse_config.h"
#include "sim/config_decode.h"
#include "support/accessible_coverage.h"
#include "ui/combo.h"
#include "ui/find_in.h"
#include "ui/list.h"
#include "ui/slider.h"

namespace pelmora::testing {
namespace {

// Drives the main window's mouse page end to end against one simulated mouse. Each test starts the
// fixture with the gm1 device, works the page's controls or pop-ups, and then checks the page
// model, the profile file reloaded from this folder, and the decoded memory of the simulated
// mouse. MousePageWndTest wraps the lookups the tests repeat. ClickApply and WithPopup bound every
// blocking click with a Deadline, so a modal loop that never ends aborts the run. Pop-ups are
// driven from a timer queued before the click, because the click only returns once the pop-up's
// modal loop has closed.
constexpr const char* kGm1Folder = "./res/DodazAzev/MouseA";

// Fails the test run instead of hanging it when a step never ends.
class Deadline {
 public:
  // Starts a watcher thread that checks done_ every 100 ms, seconds * 10 times, so Deadline(30)
  // allows about 30 s before it prints and aborts the whole process. Aborting is the only way out
  // of a modal loop that a failed assertion cannot leave.
  explicit Deadline(int seconds) {
    thread_ = std::thread([this, seconds] {
      for (int i = 0; i < seconds * 10 && !done_; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (!done_) {
        std::fprintf(stderr, "deadline passed: the step hangs\n");
        std::abort();
      }
    });
  }
  // Setting done_ before the join lets the watcher leave its loop at its next check, so
  // destruction waits at most about 100 ms. The watcher captures this, so it must be joined here
  // before the members are destroyed.
  ~Deadline() {
    done_ = true;
    thread_.join();
  }

 private:
  // Atomic because the watcher thread reads it while the test thread writes it.
  std::atomic<bool> done_{false};
  std::thread thread_;
};

class MousePageWndTest : public MainWndTest {
 protected:
  app::MouseUI& Page() { return *wnd_->MousePage(); }
  ui::Control* C(const std::string& name) { return wnd_->FindControl(name); }
  // Reads the first simulated mouse's memory and decodes it into JSON, so checks name fields such
  // as dpi or pollingCode rather than byte addresses.
  nlohmann::json Memory() {
    auto memory = mice_[0]->Memory();
    return sim::DecodeConfiguration(memory);
  }
  // Sets the slider, then sends the value-changed notification with the same value, so the page's
  // handlers see the change the way they see a user's move.
  void Slide(const char* name, int value) {
    auto* slider = wnd_->Find<ui::Slider>(name);
    // A fatal assertion here leaves only this helper; the calling test goes on with the failure
    // recorded.
    ASSERT_NE(slider, nullptr);
    slider->SetValue(value);
    slider->SendNotify(ui::notify::kValueChanged, static_cast<uintptr_t>(value));
  }
  // The Apply click returns only after the write has ended, which is why the tests read the
  // mouse's memory right after it. The Deadline turns a write that never ends into an abort.
  void ClickApply() {
    Deadline deadline(30);
    ASSERT_TRUE(C("btn_Mouse_Apply")->Click());
  }
  // Apply on a write that fails: the progress window keeps the reason until
  // it is closed. Answers the reason it showed (empty when it closed alone).
  std::string ClickFailingApply() {
    std::string shown;
    // The handler is registered before the click because the progress window lives inside the
    // click. It waits up to 20000 ms for the close row, which appears once the write has failed,
    // then pumps 100 ms more. A window that has closed by then leaves shown empty.
    WhenShown([] { return ui::Window::FindWindowByTitle(app::CapplyProgressWnd::kTitle); },
              [&shown](ui::Window& progress) {
                ui::Control* row = progress.FindControl("apply_close_row");
                if (!row || !PumpUntil([row] { return row->IsVisible(); }, 20000)) return;
                Pump(100);
                if (!progress.isVisible()) return;
                shown = progress.FindControl("apply_text")->GetText();
                progress.FindControl("apply_close")->Click();
              });
    ClickApply();
    return shown;
  }
};

// Checks the page against the stored profile with no edit made: each of the kDpiLevels buttons
// shows its level's gear text, the current level and USB rate are selected, and the changed label
// is empty.
TEST_F(MousePageWndTest, ShowsTheSelectedMouse) {
  Start({"gm1"});
  const auto& page = Page().page();
  ASSERT_EQ(page.source(), profile::ProfileSource::Stored);
  const auto& config = page.config();
  for (int n = 0; n < profile::kDpiLevels; ++n)
    EXPECT_EQ(C("chk_MouseAdv_SelDPI" + std::to_string(n))->GetText(),
              page.GearText(config.dpiLevels[n].gear));
  EXPECT_TRUE(C("chk_MouseAdv_SelDPI" + std::to_string(config.cruseldpi))->IsSelected());
  EXPECT_TRUE(C("opt_MouseUsbRate" + std::to_string(config.rateusbvalue))->IsSelected());
  EXPECT_EQ(C("btn_MouseKey_Click0")->GetText(), page.KeyText(0));
  EXPECT_FALSE(C("btn_MouseKey_Click0")->GetText().empty());
  // The model's layout files: hot spots of the buttons it has, rows for its ten keys.
  EXPECT_TRUE(C("btn_MouseKey_Mark0")->IsVisible());
  EXPECT_EQ(C("btn_MouseKey_Mark0")->GetAttribute("hotimage").find("MouseA_hot.png") != std::string::npos,
            true);
  // Mark12 and row 10 lie beyond this model's buttons and keys, so both stay hidden.
  EXPECT_FALSE(C("btn_MouseKey_Mark12")->IsVisible());
  EXPECT_TRUE(C("row_MouseKey9")->IsVisible());
  EXPECT_FALSE(C("row_MouseKey10")->IsVisible());
  // Only the modes led.json offers are in the mode list.
  int offered = 0;
  // Shown() adds one for each offered mode, so offered is the number of items the combo must hold.
  for (const auto& m : page.modes()) offered += m.Shown();
  EXPECT_EQ(wnd_->Find<ui::Combo>("btn_MouseLed_LedMode")->GetCount(), offered);
  EXPECT_EQ(C("lab_Mouse_Changed")->GetText(), "");
}

// Makes one edit of each kind and checks that the page turns dirty. It then follows the values
// through Apply into the mouse and the profile file, and through a second Apply with nothing
// changed.
TEST_F(MousePageWndTest, EditsReachTheProfileFileAndTheMouseOnApply) {
  Start({"gm1"});
  ASSERT_TRUE(C("chk_MouseAdv_SelDPI3")->Click());
  // Level 3 was selected just before, so the slider's gear 11 lands on level 3.
  Slide("btn_MouseAdv_DpiSlider", 11);
  ASSERT_TRUE(C("opt_MouseUsbRate2")->Click());
  auto* modes = wnd_->Find<ui::Combo>("btn_MouseLed_LedMode");
  ASSERT_GT(modes->GetCount(), 2);
  modes->SelectItem(2);
  // The mode number comes from the item's userData, not its row, because the combo lists only
  // offered modes and row 2 need not be mode 2.
  const int mode = std::stoi(modes->GetItem(2)->userData);
  Slide("slider_MouseLed_BrightVal", 3);
  EXPECT_TRUE(Page().page().dirty());
  EXPECT_NE(C("lab_Mouse_Changed")->GetText(), "");
  EXPECT_TRUE(C("btn_Mouse_Revert")->IsEnabled());

  ClickApply();
  const auto memory = Memory();
  EXPECT_EQ(memory["dpi"]["current"], 3);
  EXPECT_EQ(memory["dpi"]["levels"][3]["gear"], 11);
  EXPECT_EQ(memory["pollingCode"], 1);  // 500 Hz
  EXPECT_EQ(memory["lighting"]["mode"], mode);
  // The mouse holds brightness counted down from seven: slider value 3 becomes code 4.
  EXPECT_EQ(memory["lighting"]["brightnessCode"], 7 - 3);
  profile::MouseConfig stored;
  ASSERT_EQ(stored.Load(kGm1Folder), profile::LoadResult::Loaded);
  EXPECT_EQ(stored.dpiLevels[3].gear, 11);
  EXPECT_EQ(stored.rateusbvalue, 2);
  EXPECT_EQ(stored.curselmode, mode);
  // The stamp written to the mouse is kept as randomNum in the file, and the later checks use the
  // stamp to tell whether a write took place.
  EXPECT_EQ(stored.randomNum, memory["stamp"]);
  EXPECT_FALSE(Page().page().dirty());
  EXPECT_EQ(Page().LastApplyText(), "Written to the mouse.");

  // Unchanged: the mouse already holds it, and the user is told so.
  ClickApply();
  EXPECT_EQ(Page().LastApplyText(), "The mouse already holds this profile; nothing was written.");
  EXPECT_EQ(Memory()["stamp"], memory["stamp"]);

  // A new edit is written again.
  ASSERT_TRUE(C("opt_MouseUsbRate3")->Click());
  ClickApply();
  EXPECT_EQ(Memory()["pollingCode"], 0);
  EXPECT_NE(Memory()["stamp"], memory["stamp"]);
}

// Runs `step` on the pop-up the click opens (a modal loop), then returns.
template <typename Step>
void WithPopup(ui::Control* opener, Step step) {
  // The step is queued 20 ms ahead because Click enters the pop-up's modal loop and returns only
  // after it closes, so the timer fires inside that loop. ran proves the step ran before the click
  // came back. The step must close the pop-up, or the Deadline aborts after 30 s.
  bool ran = false;
  QTimer::singleShot(20, [&] {
    ran = true;
    step();
  });
  Deadline deadline(30);
  ASSERT_TRUE(opener->Click());
  EXPECT_TRUE(ran);
}

// Returns the row whose item name matches, or -1 when the list is missing or holds no such item.
// Callers pass the result straight to SelectItem.
int RowOf(ui::Window& w, const char* list, const std::string& item) {
  auto* l = w.Find<ui::List>(list);
  for (int i = 0; l && i < l->GetCount(); ++i)
    if (l->GetItemAt(i)->GetName() == item) return i;
  return -1;
}

// Sends a raw key event whose native scan code is the evdev code plus 8, so 29 goes out as 37. Key
// and text are left empty, so the pop-up's capture must work from the scan code alone.
void Key(ui::Window& w, uint32_t evdev, bool down) {
  QKeyEvent event(down ? QEvent::KeyPress : QEvent::KeyRelease, 0, Qt::NoModifier, evdev + 8, 0, 0);
  QApplication::sendEvent(&w, &event);
}

// Finds the entry for slot in the profile's perKey array. A slot with no entry gives a null JSON
// value.
nlohmann::json PerKey(const nlohmann::json& memory, int profile, int slot) {
  for (const auto& e : memory["profiles"][profile]["perKey"])
    if (e["slot"] == slot) return e;
  return {};
}

// Assigns a media key to button 3 and a recorded combination to button 4. KeyMap turns each page
// button into the mouse's slot number, and slots count from 1, hence the slot3 - 1 index into
// keys.
TEST_F(MousePageWndTest, KeyPopupAssignsAMediaKeyAndACombinationThatReachTheMouse) {
  Start({"gm1"});
  const auto& page = Page().page();
  const int profile = page.config().curporfile;
  const int slot3 = page.feature().KeyMap[3], slot4 = page.feature().KeyMap[4];

  WithPopup(C("btn_MouseKey_Click3"), [&] {
    app::PopMouseKey* pop = Page().KeyPopup();
    ASSERT_NE(pop, nullptr);
    ASSERT_TRUE(pop->FindControl("opt_MouseKey_Media")->Click());
    pop->Find<ui::List>("list_MouseKey_Media")
        ->SelectItem(RowOf(*pop, "list_MouseKey_Media", page.names().ItemName(32)));
    ASSERT_TRUE(pop->FindControl("btn_MouseKey_Apply")->Click());
  });
  EXPECT_EQ(C("btn_MouseKey_Click3")->GetText(), page.names().DisplayName(32));

  // Ctrl+Shift+A pressed and released in the pop-up's own window, then confirmed.
  WithPopup(C("btn_MouseKey_Click4"), [&] {
    app::PopMouseKey* pop = Page().KeyPopup();
    ASSERT_NE(pop, nullptr);
    ASSERT_TRUE(pop->FindControl("opt_MouseKey_Keyboard")->Click());
    ASSERT_TRUE(pop->FindControl("SetRecordKey")->Click());
    ASSERT_TRUE(pop->Capturing());
    // The keys are pressed in order and released in reverse, so all three are down together before
    // the first release.
    for (uint32_t key : {29u, 42u, 30u}) Key(*pop, key, true);
    for (uint32_t key : {30u, 42u, 29u}) Key(*pop, key, false);
    EXPECT_EQ(pop->FindControl("SetRecordKey")->GetText(), "Ctrl+Shift+A");
    ASSERT_TRUE(pop->FindControl("BtnRecordConfirm")->Click());
  });
  // The page button shows the combination in quotes, unlike the pop-up's own text.
  EXPECT_EQ(C("btn_MouseKey_Click4")->GetText(), "'Ctrl+Shift+A'");

  ClickApply();
  const auto memory = Memory();
  EXPECT_EQ(memory["profiles"][profile]["keys"][slot3 - 1]["code"], 15);  // consumer control
  EXPECT_EQ(PerKey(memory, profile, slot3)["extra"], 0x00E9);             // volume up
  const auto combo = PerKey(memory, profile, slot4)["macro"]["events"];
  // Six events for three keys pressed and released. The first three follow the order in which the
  // keys were pressed.
  ASSERT_EQ(combo.size(), 6u);
  EXPECT_EQ(combo[0]["code"], 224);
  EXPECT_EQ(combo[1]["code"], 225);
  EXPECT_EQ(combo[2]["code"], 4);
  profile::MouseConfig stored;
  ASSERT_EQ(stored.Load(kGm1Folder), profile::LoadResult::Loaded);
  EXPECT_EQ(stored.profiles[profile].at(profile::ButtonName(3)).keyValue, 32);
  EXPECT_EQ(stored.profiles[profile].at(profile::ButtonName(4)).keyValue, 100);
}

// Measures the accessible naming of each pop-up while it is open. Requiring a total above zero
// keeps an empty measurement from passing. Each step cancels its pop-up so that the click can
// return.
TEST_F(MousePageWndTest, ThePopupsNameEveryControl) {
  Start({"gm1"});
  auto expectCovered = [](const char* what, QObject* w) {
    AccessibleCoverage c = MeasureCoverage(w);
    EXPECT_GT(c.total, 0) << what;
    EXPECT_EQ(c.missing, std::vector<std::string>{}) << what;
  };
  WithPopup(C("btn_MouseKey_Click0"), [&] {
    app::PopMouseKey* pop = Page().KeyPopup();
    ASSERT_NE(pop, nullptr);
    expectCovered("key pop-up", pop);
    pop->FindControl("btn_MouseKey_Cancel")->Click();
  });
  WithPopup(C("btn_MouseAdv_Color0"), [&] {
    ui::Window* picker = ui::Window::FindWindowByTitle(app::CPopColorWnd::kTitle);
    ASSERT_NE(picker, nullptr);
    expectCovered("colour picker", picker);
    picker->FindControl("popcancel")->Click();
  });
}

// Switching to the gun mode and typing an amplitude, then cancelling, must leave the button's
// binding, the gun table and the dirty flag as they were.
TEST_F(MousePageWndTest, CancelledPopupLeavesTheButtonAndGunsAsTheyWere) {
  Start({"gm1"});
  auto& page = Page().page();
  const auto before = page.config().CurrentProfile()->at(profile::ButtonName(6));
  const auto guns = page.guns().entries();
  WithPopup(C("btn_MouseKey_Click6"), [&] {
    app::PopMouseKey* pop = Page().KeyPopup();
    ASSERT_NE(pop, nullptr);
    ASSERT_TRUE(pop->FindControl("opt_MouseKey_Gun")->Click());
    pop->FindControl("edit_GunMacAmp")->SetText("77");
    ASSERT_TRUE(pop->FindControl("btn_MouseKey_Cancel")->Click());
  });
  EXPECT_EQ(page.config().CurrentProfile()->at(profile::ButtonName(6)), before);
  EXPECT_EQ(page.guns().entries(), guns);
  EXPECT_FALSE(page.dirty());
}

// The first colour is typed as hex and followed by the text-changed notification the picker reacts
// to. It is stored with full alpha as 0xFF00FF00.
TEST_F(MousePageWndTest, PickedColoursReachTheMouse) {
  Start({"gm1"});
  WithPopup(C("btn_MouseLed_ColVal0"), [&] {
    auto* picker = dynamic_cast<app::CPopColorWnd*>(ui::Window::FindWindowByTitle(app::CPopColorWnd::kTitle));
    ASSERT_NE(picker, nullptr);
    ui::Control* hex = picker->FindControl("colorHex");
    hex->SetText("00ff00");
    hex->SendNotify(ui::notify::kTextChanged);
    ASSERT_TRUE(picker->FindControl("popok")->Click());
  });
  EXPECT_EQ(Page().page().config().ledColors[0].colour, 0xFF00FF00u);
  // The picker hands over the colour shown even when no swatch was clicked.
  WithPopup(C("btn_MouseAdv_Color1"), [&] {
    auto* picker = dynamic_cast<app::CPopColorWnd*>(ui::Window::FindWindowByTitle(app::CPopColorWnd::kTitle));
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(picker->FindControl("def_color1")->Click());
    ASSERT_TRUE(picker->FindControl("popok")->Click());
  });
  // def_color1 is a fixed swatch, so the level takes kFixedColours[1].
  EXPECT_EQ(Page().page().config().dpiLevels[1].colour, profile::kFixedColours[1]);
  ClickApply();
  const auto memory = Memory();
  // The mouse holds each colour as a three-number triple, so these checks compare triples and not
  // the ARGB values above.
  EXPECT_EQ(memory["lighting"]["colours"][0]["colour"], (nlohmann::json{15, 0, 15}));
  EXPECT_EQ(memory["dpi"]["levels"][1]["colour"], (nlohmann::json{15, 15, 0}));  // 0C00FF
}

// Unticks levels 1 and up, then tries to untick level 0 as well. Level 0 stays ticked and enabled,
// and the select button of a disabled level, here 4, is disabled.
TEST_F(MousePageWndTest, TheLastEnabledDpiLevelCannotBeUnticked) {
  Start({"gm1"});
  for (int n = 1; n < profile::kDpiLevels; ++n)
    ASSERT_TRUE(C("chk_MouseAdv_PDIEn" + std::to_string(n))->Click());
  ASSERT_TRUE(C("chk_MouseAdv_PDIEn0")->Click());
  EXPECT_TRUE(C("chk_MouseAdv_PDIEn0")->IsSelected());
  EXPECT_EQ(Page().page().config().dpiLevels[0].enabled, 1);
  EXPECT_FALSE(C("chk_MouseAdv_SelDPI4")->IsEnabled());
}

// Clicks a rate other than the current one, so the edit always changes something. Revert must then
// restore both the model and the option, and disable itself once nothing is changed.
TEST_F(MousePageWndTest, RevertDropsTheEdits) {
  Start({"gm1"});
  const int rate = Page().page().config().rateusbvalue;
  ASSERT_TRUE(C(rate == 0 ? "opt_MouseUsbRate1" : "opt_MouseUsbRate0")->Click());
  ASSERT_TRUE(C("btn_Mouse_Revert")->Click());
  EXPECT_EQ(Page().page().config().rateusbvalue, rate);
  EXPECT_TRUE(C("opt_MouseUsbRate" + std::to_string(rate))->IsSelected());
  EXPECT_FALSE(C("btn_Mouse_Revert")->IsEnabled());
}

// Sets button 8's binding directly and sends the LED-mode message for its slot, as a report from
// the mouse would arrive. Code 16 must leave curselmode alone; code 21 must move it.
TEST_F(MousePageWndTest, OnlyTheLedModeKeyAdvancesTheMode) {
  Start({"gm1"});
  auto& page = Page().page();
  const int slot = page.feature().KeyMap[8];  // page button 8, factory code 16 (LED on/off)
  ASSERT_GT(slot, 0);
  auto& binding = page.config().CurrentProfile()->at(profile::ButtonName(8));
  struct Case {
    int code;
    bool advances;
  } cases[] = {{16, false}, {21, true}};
  for (const Case& c : cases) {
    binding.keyValue = c.code;
    const int before = page.config().curselmode;
    wnd_->SendMessage(ui::Message{app::kMsgLedMode, static_cast<uintptr_t>(slot), wnd_->SelDevice(), {}});
    EXPECT_EQ(page.config().curselmode != before, c.advances) << c.code;
  }
}

// The timer fires 30 ms in, inside the first Apply. It posts a lighting broadcast, clicks Apply
// again and tries to close the progress window. The first Apply must still end with its own
// result, and ApplyRunning must be cleared.
TEST_F(MousePageWndTest, ALightingBroadcastAndASecondClickDuringAnApplyDoNotHang) {
  Start({"gm1"});
  ASSERT_TRUE(C("opt_MouseUsbRate1")->Click());
  bool sawProgressWindow = false;
  QTimer::singleShot(30, wnd_, [&] {
    sawProgressWindow = ui::Window::FindWindowByTitle(app::CapplyProgressWnd::kTitle) != nullptr;
    wnd_->PostMessage(ui::Message{app::kMsgLightBroadcast, 0, 0, {}});
    C("btn_Mouse_Apply")->Click();  // ignored: busy
    // Closing the progress window early leaves it open until the write ends.
    if (ui::Window* progress = ui::Window::FindWindowByTitle(app::CapplyProgressWnd::kTitle))
      progress->Close(0);
  });
  ClickApply();
  EXPECT_TRUE(sawProgressWindow);
  EXPECT_EQ(Page().LastApplyText(), "Written to the mouse.");
  // Rate option 1 gives polling code 3.
  EXPECT_EQ(Memory()["pollingCode"], 3);
  EXPECT_FALSE(Page().ApplyRunning());
}

// VerifyApplyEn is set before Start. With it, Apply reads back what it wrote, and the
// corrupt-address fault makes that read-back fail.
TEST_F(MousePageWndTest, AFailedApplySaysWhy) {
  Set("Set", "VerifyApplyEn", "1");
  Start({"gm1"});
  // The polling rate lives at 0x001E.
  ASSERT_TRUE(C("opt_MouseUsbRate1")->Click());
  mice_[0]->SetFaults({.corruptAddress = 0x1E});
  EXPECT_EQ(ClickFailingApply(), "the mouse did not keep what was written (read back wrong at 0x001E)");
  EXPECT_EQ(
      Page().LastApplyText(),
      "Writing to the mouse failed: the mouse did not keep what was written (read back wrong at 0x001E)");
  // The second fault unplugs the mouse after 150 set requests, in the middle of the write. The
  // page's text puts its prefix before the reason the progress window showed.
  mice_[0]->SetFaults({.unplugAfterSets = 150});
  EXPECT_EQ(ClickFailingApply(), "mouse unplugged");
  EXPECT_EQ(Page().LastApplyText(), "Writing to the mouse failed: mouse unplugged");
  EXPECT_FALSE(Page().ApplyRunning());
}

// The worker blocks in SendMessage, waiting for the UI thread. The 50 ms sleep lets it get there
// before Release, which must free it. The Deadline aborts if the join never returns.
TEST_F(MousePageWndTest, AWorkerWaitingInSendMessageIsReleasedAtExit) {
  Start({"gm1"});
  std::atomic<bool> returned{false};
  // A lighting key in flight: the worker waits for the UI thread, which is
  // busy shutting down and joins it.
  std::thread worker([&] {
    wnd_->SendMessage(app::kMsgLedMode, 3, wnd_->SelDevice());
    returned = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  Deadline deadline(10);
  wnd_->Handle()->Release();
  worker.join();
  EXPECT_TRUE(returned);
}

TEST_F(MousePageWndTest, TheLeftButtonMacroSwitchAndItsColourReachTheFileAndTheMouse) {
  Start({"gm1"});
  auto& page = Page().page();
  ASSERT_FALSE(page.library().groups().empty());
  ASSERT_FALSE(page.library().groups()[0].macros.empty());
  const int profile = page.config().curporfile;
  const int slot = page.feature().KeyMap[2];
  // The first macro of the first group is the one picked below by rows 0 and 0.
  const std::string macroName = macro::Utf16ToUtf8(page.library().groups()[0].macros[0].name);
  WithPopup(C("btn_MouseKey_Click2"), [&] {
    app::PopMouseKey* pop = Page().KeyPopup();
    ASSERT_NE(pop, nullptr);
    ASSERT_TRUE(pop->FindControl("opt_KBSet_Macro")->Click());
    ASSERT_TRUE(pop->FindControl("ver_leftmacro")->IsVisible());
    // No macro chosen yet: the switch goes back off.
    ASSERT_TRUE(pop->FindControl("opt_leftmacro")->Click());
    EXPECT_FALSE(pop->FindControl("opt_leftmacro")->IsSelected());
    EXPECT_FALSE(pop->FindControl("hor_leftmaccor")->IsVisible());
    // With a group and a macro chosen, the switch now stays on.
    pop->Find<ui::List>("macrogrp_list_layout")->SelectItem(0);
    pop->Find<ui::List>("macro_list_layout")->SelectItem(0);
    ASSERT_TRUE(pop->FindControl("opt_leftmacro")->Click());
    EXPECT_TRUE(pop->FindControl("opt_leftmacro")->IsSelected());
    // The colour options wear the lighting colours.
    ASSERT_TRUE(pop->FindControl("hor_leftmaccor")->IsVisible());
    // Alpha is forced to 0xFF on the stored lighting colour before it is compared with the
    // option's background.
    EXPECT_EQ(pop->FindControl("opt_leftmaccor3")->GetBkColor().rgba(),
              page.config().ledColors[3].colour | 0xFF000000u);
    ASSERT_TRUE(pop->FindControl("opt_leftmaccor3")->Click());
    // The page shows the switch at once (2028).
    Pump(20);
    EXPECT_EQ(C("btn_MouseKey_Click2")->GetText(), "C:" + macroName);
    ASSERT_TRUE(pop->FindControl("btn_MouseKey_Apply")->Click());
  });
  const auto& b = page.config().CurrentProfile()->at(profile::ButtonName(2));
  EXPECT_EQ(b.keyValue, 50);
  EXPECT_EQ(b.LeftValEn, 1);
  EXPECT_EQ(b.MacCorIndex, 3);
  ClickApply();
  profile::MouseConfig stored;
  ASSERT_EQ(stored.Load(kGm1Folder), profile::LoadResult::Loaded);
  EXPECT_EQ(stored.profiles[profile].at(profile::ButtonName(2)).LeftValEn, 1);
  EXPECT_EQ(stored.profiles[profile].at(profile::ButtonName(2)).MacCorIndex, 3);
  const auto memory = Memory();
  const bool held = page.library().groups()[0].macros[0].record.rptType == 2;
  // The mouse code for the button is 30, or 31 when the macro's rptType is 2.
  EXPECT_EQ(memory["profiles"][profile]["keys"][slot - 1]["code"], 30 + (held ? 1 : 0));
}

// A mouse of LED type 4 (the device row's StoreType) shows a colour slot's
// colour as its button's text colour as well, also the picker's colour.
TEST_F(MousePageWndTest, LedTypeFourColoursTheSlotButtonsText) {
  Start({"gm1"});
  ui::Control* slot = C("btn_MouseLed_ColVal2");
  // The skin's text colour is read before any change, as the reference for type 0.
  const QColor skin = slot->GetTextColor();
  profile::MousePage::Device device = Page().page().device();
  // Type 4 runs first, then 0, so the second pass also shows the text colour going back to the
  // skin's.
  for (int ledType : {4, 0}) {
    SCOPED_TRACE(ledType);
    device.ledType = ledType;
    Page().SetDevice(device);
    const QColor stored = QColor::fromRgba(Page().page().config().ledColors[2].colour | 0xFF000000u);
    EXPECT_EQ(slot->GetBkColor(), stored);
    EXPECT_EQ(slot->GetTextColor(), ledType == 4 ? stored : skin);
    // OnPopColorOk is called directly with the slot's control name, as the picker's OK would call
    // it.
    Page().OnPopColorOk("btn_MouseLed_ColVal2", 0xFF123456);
    EXPECT_EQ(slot->GetBkColor(), QColor::fromRgba(0xFF123456));
    EXPECT_EQ(slot->GetTextColor(), ledType == 4 ? QColor::fromRgba(0xFF123456) : skin);
  }
}

// With LeftValEn already set on button 2, the colour row shows when BLedForCfgEn is 0 and hides
// when it is 1. The switch stays selected in both cases.
TEST_F(MousePageWndTest, TheColourOptionsHideWhenTheLightingFollowsTheConfiguration) {
  Start({"gm1"});
  auto& page = Page().page();
  auto& b = page.config().CurrentProfile()->at(profile::ButtonName(2));
  b.LeftValEn = 1;
  struct Case {
    int ledForCfg;
    bool shown;
  } cases[] = {{0, true}, {1, false}};
  for (const Case& c : cases) {
    page.config().BLedForCfgEn = c.ledForCfg;
    WithPopup(C("btn_MouseKey_Click2"), [&] {
      app::PopMouseKey* pop = Page().KeyPopup();
      ASSERT_NE(pop, nullptr);
      ASSERT_TRUE(pop->FindControl("opt_KBSet_Macro")->Click());
      EXPECT_TRUE(pop->FindControl("opt_leftmacro")->IsSelected());
      EXPECT_EQ(pop->FindControl("hor_leftmaccor")->IsVisible(), c.shown) << c.ledForCfg;
      pop->FindControl("btn_MouseKey_Cancel")->Click();
    });
  }
}

// Each gun row must show its name from the gun table and picture i + 1 under res/MacroDock/Gun,
// and that picture must load with a width above zero. Row 3 with colour 5 then gives keyValue 153
// and MacCorIndex 5.
TEST_F(MousePageWndTest, GunRowsShowTheirPicturesAndTheGunColourIsKept) {
  Start({"gm1"});
  auto& page = Page().page();
  WithPopup(C("btn_MouseKey_Click6"), [&] {
    app::PopMouseKey* pop = Page().KeyPopup();
    ASSERT_NE(pop, nullptr);
    ASSERT_TRUE(pop->FindControl("opt_MouseKey_Gun")->Click());
    auto* guns = pop->Find<ui::List>("list_MouseKey_Gun");
    ASSERT_EQ(guns->GetCount(), static_cast<int>(page.guns().entries().size()));
    for (int i = 0; i < guns->GetCount(); ++i) {
      ui::Control* row = guns->GetItemAt(i);
      ui::Control* name = ui::FindIn(row, "gunName");
      ui::Control* picture = ui::FindIn(row, "gun");
      ASSERT_NE(name, nullptr);
      ASSERT_NE(picture, nullptr);
      EXPECT_EQ(name->GetText(), macro::Utf16ToUtf8(page.guns().entries()[i].name));
      const std::string file = "res/MacroDock/Gun/" + std::to_string(i + 1) + ".jpg";
      EXPECT_NE(picture->GetAttribute("bkimage").find(file), std::string::npos);
      EXPECT_TRUE(QImage(QString::fromStdString(file)).width() > 0) << file;
    }
    guns->SelectItem(3);
    ASSERT_TRUE(pop->FindControl("hor_gunmaccor")->IsVisible());
    ASSERT_TRUE(pop->FindControl("opt_gunmaccor5")->Click());
    ASSERT_TRUE(pop->FindControl("btn_MouseKey_Apply")->Click());
  });
  const auto& b = page.config().CurrentProfile()->at(profile::ButtonName(6));
  EXPECT_EQ(b.keyValue, 153);
  EXPECT_EQ(b.MacCorIndex, 5);
}

TEST_F(MousePageWndTest, TheKeySelectionWindowOfTheHotSpotsAssigns) {
  Start({"gm1"});
  auto& page = Page().page();
  ASSERT_FALSE(page.library().groups().empty());
  // LeftValEn is set beforehand so that the macro case can show that assigning from this window
  // clears it.
  page.config().CurrentProfile()->at(profile::ButtonName(3)).LeftValEn = 1;
  // A mouse item by its two-character code, then a macro as the program plays it.
  struct Case {
    profile::Category category;
    int expectedCode;
  } cases[] = {{profile::Category::Mouse, 8}, {profile::Category::Macro, 50}};
  for (const Case& c : cases) {
    WithPopup(C("btn_MouseKey_Mark3"), [&] {
      auto* pop = dynamic_cast<app::PopMouseKeySel*>(Page().KeyPopup());
      ASSERT_NE(pop, nullptr);
      EXPECT_EQ(pop->GetWindowClassName(), "PopSetWnd");
      auto* combo = pop->Find<ui::Combo>("combo_MouseKeySel");
      ASSERT_NE(combo, nullptr);
      EXPECT_NE(combo->GetAttribute("normalimage").find("MouseKeySel_normal.png"), std::string::npos);
      // The combo's rows follow the Category values, so the enum cast picks the row.
      combo->SelectItem(static_cast<int>(c.category));
      if (c.category == profile::Category::Mouse) {
        pop->Find<ui::List>("list_MouseKey_Mouse")
            ->SelectItem(RowOf(*pop, "list_MouseKey_Mouse", page.names().ItemName(c.expectedCode)));
      } else {
        EXPECT_FALSE(pop->FindControl("ver_leftmacro")->IsVisible());
        pop->Find<ui::List>("macrogrp_list_layout")->SelectItem(0);
        pop->Find<ui::List>("macro_list_layout")->SelectItem(0);
      }
      ASSERT_TRUE(pop->FindControl("btn_MouseKey_Apply")->Click());
    });
    const auto& b = page.config().CurrentProfile()->at(profile::ButtonName(3));
    EXPECT_EQ(b.keyValue, c.expectedCode);
    if (c.expectedCode == 50) {
      EXPECT_EQ(b.LeftValEn, 0);
      // rfind from position 0 checks that the text starts with M:.
      EXPECT_EQ(b.text.rfind("M:", 0), 0u) << b.text;
    }
  }
}

TEST_F(MousePageWndTest, AMissingKeySelectionLayoutIsToldAndTheWindowStillWorks) {
  Start({"gm1"});
  // The layout is removed after Start, so it is missing only when the hot spot opens the window.
  // The message box comes up over the pop-up, and both must be closed for the click to return.
  std::filesystem::remove(std::string(kGm1Folder) + "/Position/MouseKeySel.json");
  WithPopup(C("btn_MouseKey_Mark1"), [&] {
    ASSERT_NE(Page().KeyPopup(), nullptr);
    ui::Window* box = ui::Window::FindWindowByTitle(app::CMsgWnd::kTitle);
    ASSERT_NE(box, nullptr);
    EXPECT_NE(box->FindControl("MessageText")->GetText().find("cannot be opened"), std::string::npos);
    box->Close(0);
    Page().KeyPopup()->FindControl("btn_MouseKey_Cancel")->Click();
  });
}

// A language change sent while the macro page is in front leaves the mouse page's texts as they
// were and marks them pending. A mouse activation after coming back to the page reloads them.
TEST_F(MousePageWndTest, AClickIntoTheWindowReloadsTheMousePageTextsKeptOld) {
  Start({"gm1"});
  ui::Control* tab = C("opt_MousePage_Keys");
  const std::string english = tab->GetText();
  ASSERT_TRUE(C("btn_Mac")->Click());
  wnd_->Dispatch(ui::Message{app::kMsgChangeLanguage, 0, 0, std::string("lan_cn")});
  EXPECT_EQ(tab->GetText(), english);  // asked while the macro page was in front
  EXPECT_TRUE(Page().TextsPending());
  ASSERT_TRUE(C("btn_Null")->Click());
  wnd_->Dispatch(ui::Message{ui::WM_MOUSEACTIVATE, 0, 0, {}});
  EXPECT_FALSE(Page().TextsPending());
  EXPECT_NE(tab->GetText(), english);
}

}  // namespace
}  // namespace pelmora::testing
