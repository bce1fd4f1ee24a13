// The mouse page's rules without its window: what a reload shows, the edit
// rules, and what Apply saves and writes into an emulated mouse.

#include "profile/mouse_page.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "hid/bus.h"
#include "platform/atomic_file.h"
#include "sim/config_decode.h"
#include "sim/sim_bus.h"
#include "support/emulated_mouse.h"
#include "support/temp_dir.h"

namespace pelmora::profile {
namespace {

namespace fs = std::filesystem;

// Ignores every callback; Apply reads the outcome from the finished thread instead.
class Observer : public device::ApplyObserver {
 public:
  void OnProgress(int) override {}
  void OnRefused(const device::ApplyOutcome&) override {}
  void OnFinished(const device::ApplyOutcome&) override {}
};

class MousePageTest : public ::testing::Test {
 protected:
  // The shipped resources are copied so tests can edit and remove files without touching the
  // source tree.
  void SetUp() override {
    fs::create_directories(dir_ / "res");
    fs::copy(std::string(PELMORA_SOURCE_DIR) + "/res/DodazAzev", dir_ / "res/DodazAzev",
             fs::copy_options::recursive);
    folder_ = dir_ / "res/DodazAzev/MouseA";
  }

  // Attaches an emulated "gm1" mouse and opens its config handle. Tests that never call Plug
  // reload with a null handle_.
  void Plug() {
    mouse_ = bus_.Plug("gm1");
    ASSERT_TRUE(mouse_);
    handle_ = sim::OpenConfigHandle(bus_, mouse_);
    ASSERT_TRUE(handle_);
  }

  // The page reads its profile, capability and LED files from folder_.
  void Reload() { page_.Reload({folder_, "TRV_OKA-GM1", 4, handle_}); }

  // The edit receives the mouseconfig object, and the result is written back with four-space
  // indentation.
  void EditProfileFile(const std::function<void(Json&)>& edit) {
    std::string text;
    ASSERT_TRUE(platform::ReadFile(MouseConfig::ProfilePath(folder_), text));
    Json doc = Json::parse(text);
    edit(doc["mouseconfig"]);
    ASSERT_TRUE(platform::WriteFileAtomic(MouseConfig::ProfilePath(folder_), doc.dump(4)));
  }

  // Runs an apply as the page's window does; the outcome it reports.
  device::ApplyOutcome Apply() {
    ApplyPlan plan = page_.PrepareApply(false);
    EXPECT_EQ(plan.outcome, ApplyPlan::Outcome::Start);
    // A plan that did not start returns a default outcome without running the decision.
    if (plan.outcome != ApplyPlan::Outcome::Start) return {};
    const std::string folder = folder_;
    // The decision queues each new stamp through the page for this folder.
    device::ApplyDecision decision([this, folder](uint16_t s) { return page_.QueueStamp(folder, s); });
    auto thread = decision.Run(std::move(plan.request), observer_);
    thread->Wait();
    // The outcome is handed back to the page, which clears busy and updates dirty.
    page_.ApplyEnded(thread->outcome());
    return thread->outcome();
  }

  Json Decoded() const {
    auto memory = mouse_->Memory();
    // Decodes the emulated mouse's memory into JSON for comparison.
    return sim::DecodeConfiguration(memory);
  }

  testing::TempDir dir_;
  std::string folder_;
  // Declared after dir_, so the page is built once the temporary folder exists.
  MousePage page_{dir_.path()};
  sim::SimBus bus_;
  std::shared_ptr<sim::EmulatedMouse> mouse_;
  hid::HandlePtr handle_;
  Observer observer_;
};

TEST_F(MousePageTest, ReloadShowsTheStoredProfileWithValuesBroughtIntoRange) {
  EditProfileFile([](Json& c) {
    c["mouseadv"]["ctrl_MouseAdv_Dpi2"][1] = 40;  // above DPI_GEAR_NUM 16
    c["mouseadv"]["ctrl_MouseAdv_Dpi3"][1] = 0;
    c["mouseadv"]["firevalue"] = 0;
    c["mouseled"]["brightnessvalue"] = 0;
    c["mouseled"]["frequencyvalue"] = 0;
  });
  // The reload clamps every value: gear 40 becomes 16, gear 0 becomes 1, fire 0 becomes 8, and
  // brightness and frequency 0 become 1. Clamping alone leaves the page clean.
  Reload();
  EXPECT_EQ(page_.source(), ProfileSource::Stored);
  EXPECT_FALSE(page_.dirty());
  EXPECT_EQ(page_.config().dpiLevels[2].gear, 16);
  EXPECT_EQ(page_.config().dpiLevels[3].gear, 1);
  EXPECT_EQ(page_.config().firevalue, 8);
  EXPECT_EQ(page_.config().brightnessvalue, 1);
  EXPECT_EQ(page_.config().frequencyvalue, 1);
  // DPI levels are shown as the gear's DPI number from the capability file.
  EXPECT_EQ(page_.GearText(16), page_.feature().DpiGears.at(16).front());
  // The text is the capability file's DPI figure, not the raw gear index.
  EXPECT_NE(page_.GearText(16), "16");
  EXPECT_EQ(page_.KeyText(0),
            page_.names().DisplayName(page_.config().CurrentProfile()->at(ButtonName(0)).keyValue));
}

TEST_F(MousePageTest, SlidersKeepTheirRanges) {
  Reload();
  page_.SelectDpiLevel(4);
  struct Case {
    int in, gear;
  } cases[] = {{0, 1}, {99, 16}, {7, 7}};
  for (const Case& c : cases) {
    EXPECT_EQ(page_.SetDpiGear(c.in), c.gear) << c.in;
    EXPECT_EQ(page_.config().dpiLevels[4].gear, c.gear);
  }
  // Only the selected level changes; level 3 keeps the shipped gear 8.
  EXPECT_EQ(page_.config().dpiLevels[3].gear, 8);  // the other levels stay
  // Fire, brightness and speed clamp in the same way as during reload.
  EXPECT_EQ(page_.SetFire(0), 8);
  EXPECT_EQ(page_.SetBrightness(0), 1);
  // Brightness is capped at the current mode's BrightMax.
  EXPECT_EQ(page_.SetBrightness(50), page_.BrightMax());
  EXPECT_EQ(page_.SetSpeed(0), 1);
  EXPECT_TRUE(page_.dirty());
}

TEST_F(MousePageTest, TheLastEnabledLevelAndColourSlotStayOn) {
  Reload();
  // Turns off every level except 0.
  for (int n = 1; n < kDpiLevels; ++n) ASSERT_TRUE(page_.ToggleDpiLevel(n));
  // The last enabled level refuses to turn off and stays enabled.
  EXPECT_FALSE(page_.ToggleDpiLevel(0));
  EXPECT_EQ(page_.config().dpiLevels[0].enabled, 1);

  // Disabling the current level 5 moves on cyclically to level 0.
  ASSERT_TRUE(page_.ToggleDpiLevel(5));
  page_.SelectDpiLevel(5);
  // The second toggle turns off level 5, which is now the current level.
  ASSERT_TRUE(page_.ToggleDpiLevel(5));
  EXPECT_EQ(page_.config().cruseldpi, 0);

  for (int n = 1; n < kLedSlots; ++n) ASSERT_TRUE(page_.ToggleColourSlot(n));
  EXPECT_FALSE(page_.ToggleColourSlot(0));
  // With only slot 0 left on, the button for slot 3 is disabled.
  EXPECT_FALSE(page_.ColourButtonEnabled(3));
  // The all-colours mode makes every colour button usable whatever its slot's state.
  page_.SelectLedMode(kLedModeAllColours);
  for (int n = 0; n < kLedSlots; ++n) EXPECT_TRUE(page_.ColourButtonEnabled(n)) << n;
}

TEST_F(MousePageTest, ModesMissingOrNotOfferedAreNotShownAndSkippedByTheNextMode) {
  // Mode 1 has LedEn 0, mode 2 is missing and mode 3 sets its own brightness maximum.
  Json doc = Json::parse(std::string(R"({"0": {"LedName": "a", "LedEn": 1}, "1": {"LedName": "b", "LedEn": 0},
                                         "3": {"LedName": "d", "LedEn": 1, "LedBrightMax": 3}})"));
  ASSERT_TRUE(platform::WriteFileAtomic(folder_ + "/Config/led.json", doc.dump()));
  Reload();
  EXPECT_TRUE(page_.modes()[0].Shown());
  EXPECT_FALSE(page_.modes()[1].Shown());
  EXPECT_FALSE(page_.modes()[2].Shown());
  page_.DeviceLedMode(0);
  // From mode 0 the next mode skips the hidden 1 and 2 and lands on 3; from 3 it wraps to 0.
  EXPECT_EQ(page_.NextLedMode(), 3);
  page_.DeviceLedMode(3);
  EXPECT_EQ(page_.NextLedMode(), 0);
  // BrightMax comes from the current mode's LedBrightMax.
  EXPECT_EQ(page_.BrightMax(), 3);

  // A document with no usable mode makes ledJson report Failed.
  ASSERT_TRUE(platform::WriteFileAtomic(folder_ + "/Config/led.json", R"({"x": {}})"));
  Reload();
  EXPECT_EQ(page_.ledJson(), LedJsonResult::Failed);
}

TEST_F(MousePageTest, ABrokenProfileFallsBackToTheFactoryOneAndNoneIsNeverApplied) {
  Plug();
  ASSERT_TRUE(
      platform::WriteFileAtomic(MouseConfig::ProfilePath(folder_), R"({"mouseconfig": {"mousekey": 3}})"));
  Reload();
  // The page falls back to the factory profile.
  EXPECT_EQ(page_.source(), ProfileSource::Factory);
  EXPECT_TRUE(page_.dirty());  // what is shown is not what is stored

  // With no factory file either, there is nothing to show or apply.
  fs::remove(MouseConfig::ResetPath(folder_));
  Reload();
  EXPECT_EQ(page_.source(), ProfileSource::None);
  const auto before = mouse_->Memory();
  EXPECT_EQ(page_.PrepareApply(false).outcome, ApplyPlan::Outcome::Refused);
  // A refused apply writes nothing into the mouse.
  EXPECT_EQ(mouse_->Memory(), before);
  std::string text;
  ASSERT_TRUE(platform::ReadFile(MouseConfig::ProfilePath(folder_), text));
  EXPECT_EQ(text, R"({"mouseconfig": {"mousekey": 3}})");  // left for the user to recover
}

TEST_F(MousePageTest, AnApplyAfterAnEditWritesAndAnUnchangedProfileIsSkipped) {
  Plug();
  Reload();
  // The first apply writes the whole profile together with a new stamp.
  device::ApplyOutcome first = Apply();
  ASSERT_TRUE(first.ok()) << first.reason;
  EXPECT_EQ(Decoded()["stamp"], first.stamp);
  EXPECT_FALSE(page_.dirty());

  // Nothing changed since the first apply, so this one is skipped.
  EXPECT_EQ(Apply().status, device::ApplyStatus::Skipped);

  page_.SelectDpiLevel(2);
  page_.SetDpiGear(3);
  // Polling choice 1 is written as code 3, as checked below.
  page_.SetPolling(1);
  ASSERT_TRUE(page_.dirty());
  device::ApplyOutcome edited = Apply();
  ASSERT_TRUE(edited.ok()) << ApplyStatusText(edited.status);
  const Json memory = Decoded();
  EXPECT_EQ(memory["dpi"]["current"], 2);
  EXPECT_EQ(memory["dpi"]["levels"][2]["gear"], 3);
  EXPECT_EQ(memory["pollingCode"], 3);  // 250 Hz
  EXPECT_EQ(memory["stamp"], edited.stamp);

  // The stored profile holds the edit and the stamp the mouse holds.
  MouseConfig stored;
  ASSERT_EQ(stored.Load(folder_), LoadResult::Loaded);
  EXPECT_EQ(stored.dpiLevels[2].gear, 3);
  // randomNum stores the same stamp the mouse received.
  EXPECT_EQ(stored.randomNum, edited.stamp);
}

TEST_F(MousePageTest, AFileThatCannotBeWrittenKeepsTheEditsMarkedAndIsTold) {
  Plug();
  Reload();
  // Picks a polling value other than the stored one, so there is an edit to save.
  page_.SetPolling(page_.config().rateusbvalue == 1 ? 2 : 1);
  // A folder where the combinations file should be: its rename fails.
  const std::string combos = ComboMacros::PathIn(folder_);
  std::filesystem::remove(combos);
  std::filesystem::create_directory(combos);
  device::ApplyOutcome outcome = Apply();
  // The mouse is still written even though saving the files fails.
  ASSERT_TRUE(outcome.ok()) << ApplyStatusText(outcome.status);
  EXPECT_TRUE(page_.SaveFailed());
  // The edit stays marked as unsaved after the failed save.
  EXPECT_TRUE(page_.dirty());
  // The profile itself was written, with the stamp the mouse holds.
  MouseConfig stored;
  ASSERT_EQ(stored.Load(folder_), LoadResult::Loaded);
  EXPECT_EQ(stored.randomNum, outcome.stamp);
}

TEST_F(MousePageTest, ASecondApplyWhileOneRunsIsIgnored) {
  Plug();
  Reload();
  ApplyPlan first = page_.PrepareApply(false);
  ASSERT_EQ(first.outcome, ApplyPlan::Outcome::Start);
  // While the first plan has not ended, a second plan reports Busy.
  EXPECT_EQ(page_.PrepareApply(false).outcome, ApplyPlan::Outcome::Busy);
  // Ending the apply clears busy, so a later apply can start.
  page_.ApplyEnded(device::ApplyOutcome{});
  EXPECT_FALSE(page_.busy());
}

TEST_F(MousePageTest, ResetShowsTheFactoryProfileAsChangedAndRevertDropsEdits) {
  Reload();
  const int gear = page_.config().dpiLevels[0].gear;
  // Picks a gear different from the current one so the edit is real.
  page_.SetDpiGear(gear == 1 ? 2 : 1);
  page_.Revert();
  EXPECT_EQ(page_.config().dpiLevels[0].gear, gear);
  EXPECT_FALSE(page_.dirty());

  // Reset shows the factory profile and marks it dirty until it is applied.
  ASSERT_TRUE(page_.Reset());
  EXPECT_TRUE(page_.dirty());
  MouseConfig factory;
  std::string text;
  ASSERT_TRUE(platform::ReadFile(MouseConfig::ResetPath(folder_), text));
  factory.FromJson(Json::parse(text));
  EXPECT_EQ(page_.config().dpiLevels, factory.dpiLevels);
}

TEST_F(MousePageTest, DpiKeysTheProgramCarriesOutStepThroughEnabledLevels) {
  Reload();
  page_.ToggleDpiLevel(1);  // off
  // Sets the current level to 0 as if reported by the device.
  page_.DeviceDpiLevel(0, -1);
  struct Case {
    int code, expected;
  } cases[] = {{11, 2}, {11, 3}, {12, 2}, {12, 0}, {12, 0}, {6, 2}, {-5, -1}};
  for (const Case& c : cases) EXPECT_EQ(page_.StepDpiLevel(c.code), c.expected) << c.code;
  page_.DeviceDpiLevel(5, -1);
  // From level 5, code 6 goes round to level 0.
  EXPECT_EQ(page_.StepDpiLevel(6), 0);
  EXPECT_EQ(page_.StepDpiLevel(11), 2);
  // The steps are saved in the background; WaitForSaves waits for those writes and reports whether
  // they succeeded.
  ASSERT_TRUE(page_.WaitForSaves());
  MouseConfig stored;
  ASSERT_EQ(stored.Load(folder_), LoadResult::Loaded);
  EXPECT_EQ(stored.cruseldpi, 2);
  // The step saved cruseldpi 2, but the level toggle was an edit and was not saved.
  EXPECT_EQ(stored.dpiLevels[1].enabled, 1);  // the unsaved edit stays unsaved
}

TEST_F(MousePageTest, SoundStateIsSavedOnApplyAndIsNoEditOfTheMouse) {
  Plug();
  Reload();
  page_.config().soundWaveOffered = true;
  page_.SetSoundTab(true);
  page_.SetSoundStarted(true);
  page_.SetSoundMode(1);
  // The sound setters do not count as edits.
  EXPECT_FALSE(page_.dirty());
  MouseConfig stored;
  ASSERT_EQ(stored.Load(folder_), LoadResult::Loaded);
  EXPECT_FALSE(stored.curTabType) << "saved before Apply";
  Apply();
  ASSERT_EQ(stored.Load(folder_), LoadResult::Loaded);
  EXPECT_TRUE(stored.curTabType);
  EXPECT_TRUE(stored.curStartFlag);
  // Option 1 is stored as mode 3, that is the option plus 2, the same mapping as the cases below.
  EXPECT_EQ(stored.curSoundMode, 3);

  // Only 2, 3 and 4 are sound modes; anything else selects no option.
  struct Case {
    int stored, option;
  } cases[] = {{0, -1}, {1, -1}, {2, 0}, {4, 2}, {5, -1}, {-3, -1}};
  for (const Case& c : cases) {
    page_.config().curSoundMode = c.stored;
    EXPECT_EQ(page_.SoundModeOption(), c.option) << c.stored;
  }
}

TEST_F(MousePageTest, ReportedValuesAreRecordedByTheKindOfTheButton) {
  Reload();
  // gm1's buttons: 0 left click (1), 5 DPI loop (6), 9 profile key (23).
  struct Case {
    int family, button;
    bool dpiRecorded, profileRecorded;
  } cases[] = {{4, 5, true, false}, {4, 9, false, true}, {4, 0, false, false}, {4, -1, false, false},
               {1, 0, true, true}};
  int value = 2;  // the first case reports 3: the stored profile holds level 1, profile 0
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "family " << c.family << " button " << c.button);
    // Each case reloads the page with its own family number.
    page_.Reload({folder_, "TRV_OKA-GM1", c.family, handle_});
    // The value goes 3, 0, 1, 2, 3, so each case reports a value different from the one before.
    value = (value + 1) % 4;
    MouseConfig before;
    ASSERT_EQ(before.Load(folder_), LoadResult::Loaded);
    EXPECT_EQ(page_.DeviceDpiLevel(value, c.button), c.dpiRecorded);
    EXPECT_EQ(page_.DeviceProfile(value, c.button), c.profileRecorded);
    EXPECT_EQ(page_.config().cruseldpi, value);  // shown either way
    EXPECT_EQ(page_.config().curporfile, value);
    ASSERT_TRUE(page_.WaitForSaves());
    MouseConfig stored;
    ASSERT_EQ(stored.Load(folder_), LoadResult::Loaded);
    EXPECT_EQ(stored.cruseldpi, c.dpiRecorded ? value : before.cruseldpi);
    EXPECT_EQ(stored.curporfile, c.profileRecorded ? value : before.curporfile);
    // Recording a reported value is saved straight away and leaves the page clean.
    EXPECT_FALSE(page_.dirty());
  }
  // A profile file that cannot be read is left as it is.
  ASSERT_TRUE(platform::WriteFileAtomic(MouseConfig::ProfilePath(folder_), "{ broken"));
  // The value is still taken as recorded, but its save fails, so WaitForSaves returns false.
  EXPECT_TRUE(page_.DeviceDpiLevel(2, 5));
  EXPECT_FALSE(page_.WaitForSaves());
  std::string text;
  ASSERT_TRUE(platform::ReadFile(MouseConfig::ProfilePath(folder_), text));
  EXPECT_EQ(text, "{ broken");
}

TEST_F(MousePageTest, SoundWaveCopyCarriesTheLighting) {
  Reload();
  page_.SelectLedMode(2);
  page_.SetSpeed(4);
  // The copy takes the LED mode, speed, DPI gears and colour enable mask from the current
  // configuration.
  SoundLightingCopy copy = page_.CopyLightingToSoundWave();
  EXPECT_EQ(copy.mode, 2);
  EXPECT_EQ(copy.speed, 4);
  EXPECT_EQ(copy.dpiLevels[5], page_.config().dpiLevels[5].gear);
  EXPECT_EQ(copy.colourEnableMask, 0x7F);
}

}  // namespace
}  // namespace pelmora::profile
