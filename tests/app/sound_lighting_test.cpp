// The mouse page's sound tab starts and stops the main window's sound
// worker and shows its spectrum. The main window never leaves a mouse in
// sound lighting: its worker stops, and the mouse gets its own lighting
// back, when another mouse is selected, when the mouse is unplugged and
// when the program shuts down.

#include <algorithm>

#include "app/app_fixture.h"
#include "app/mouse_ui.h"
#include "app/msg_wnd.h"
#include "device/commands.h"
#include "sound/level_source.h"
#include "sound/sound_wave.h"
#include "sound/spectrum_view.h"
#include "support/accessible_coverage.h"

namespace pelmora::testing {
namespace {

class SoundLightingTest : public MainWndTest {
 protected:
  void SetUp() override {
    MainWndTest::SetUp();
    listen_ = true;
    soundSource_ = [] { return std::make_unique<sound::FeedLevelSource>(std::vector<float>(1000, 0.6f)); };
    Set("Device", "OKA_GM1En", "1");
  }

  // Starts sound mode 4 and waits (up to 10 s) for its first report.
  sound::SoundWave* StartSound(size_t mouse) {
    sound::SoundWave* wave = wnd_->SoundWorker();
    EXPECT_NE(wave, nullptr);
    if (!wave) return nullptr;
    wave->Start(4);
    EXPECT_TRUE(wave->Running());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Lighting(mouse).empty() && std::chrono::steady_clock::now() < deadline) Pump(10);
    EXPECT_FALSE(Lighting(mouse).empty()) << "no sound lighting report reached the mouse";
    return wave;
  }

  // Lighting (0x13, 0x14) and save/end reports a mouse received, as "CC SS".
  std::vector<std::string> Lighting(size_t mouse) const {
    std::vector<std::string> out;
    for (const auto& e : mice_[mouse]->Trace()) {
      if (e.direction != sim::TraceEntry::Direction::SetFeature || e.bytes.size() < 3) continue;
      const uint8_t c = e.bytes[1];
      if (c == 0x13 || c == 0x14) out.push_back(c == 0x13 ? "mode" : "colour");
      if (c == 0x18 && (e.bytes[2] == 0x10 || e.bytes[2] == 0x00)) out.push_back(e.bytes[2] ? "save" : "end");
    }
    return out;
  }

  ui::Control* C(const std::string& name) { return wnd_->FindControl(name); }
  int SoundTab() { return wnd_->Find<ui::TabLayout>("tab_led_sound")->GetCurSel(); }
  static bool WaitUntil(const std::function<bool()>& ready, int ms) {
    for (int waited = 0; waited < ms && !ready(); waited += 10) Pump(10);
    return ready();
  }

  void ExpectRestoredLast(size_t mouse) {
    auto r = Lighting(mouse);
    ASSERT_GE(r.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(r.end() - 4, r.end()),
              (std::vector<std::string>{"colour", "mode", "save", "end"}));
  }
};

TEST_F(SoundLightingTest, TheSoundTabRunsTheWorkerWhileSwitchedOn) {
  Start({"gm1"});
  const profile::MousePage& page = wnd_->MousePage()->page();
  sound::SoundWave* wave = wnd_->SoundWorker();
  ASSERT_NE(wave, nullptr);
  ASSERT_EQ(SoundTab(), 0);
  EXPECT_EQ(C("SoundOpt")->GetText(), "Sound modes");

  // The sound tab shows the stored mode; the worker waits for the switch.
  ASSERT_TRUE(C("SoundOpt")->Click());
  EXPECT_EQ(SoundTab(), 1);
  EXPECT_EQ(C("SoundOpt")->GetText(), "Lighting modes");
  EXPECT_TRUE(page.config().curTabType);
  EXPECT_TRUE(C("opt_SoundMode0")->IsSelected());  // stored sound mode 2
  EXPECT_FALSE(wave->Running());
  ASSERT_TRUE(C("opt_MousePage_Light")->Click());
  Pump();
  const AccessibleCoverage coverage = MeasureCoverage(wnd_);
  EXPECT_EQ(coverage.missing, std::vector<std::string>{}) << "sound tab controls without a name";
  ASSERT_TRUE(C("check_sound")->Click());
  EXPECT_TRUE(wave->Running());
  EXPECT_TRUE(page.config().curStartFlag);
  ASSERT_TRUE(C("opt_SoundMode2")->Click());
  EXPECT_EQ(page.config().curSoundMode, 4);
  EXPECT_NE(C("lab_SoundModeDesc")->GetText(), "");

  // The worker's spectrum reaches the page's view.
  auto* view = dynamic_cast<sound::CSpectrumViewUI*>(C("SpectrumView"));
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(WaitUntil([&] { return view->Values().size() == sound::kSpectrumLength; }, 5000))
      << "no spectrum reached the view";

  // The lighting tab gives the mouse its own lighting back; the switch
  // stays on, so the sound tab starts the worker again.
  ASSERT_TRUE(C("SoundOpt")->Click());
  EXPECT_EQ(SoundTab(), 0);
  EXPECT_FALSE(wave->Running());
  ExpectRestoredLast(0);
  EXPECT_TRUE(page.config().curStartFlag);
  ASSERT_TRUE(C("SoundOpt")->Click());
  EXPECT_TRUE(wave->Running());
  EXPECT_TRUE(C("check_sound")->IsSelected());

  // Switched off in the sound tab: stopped, and stays so after a reload.
  ASSERT_TRUE(C("check_sound")->Click());
  EXPECT_FALSE(wave->Running());
  EXPECT_FALSE(page.config().curStartFlag);
  EXPECT_FALSE(page.dirty()) << "the sound settings are no edit of the mouse";
}

TEST_F(SoundLightingTest, AStoredSoundStateStartsOnLoadAndNoModeDrivesNoLight) {
  // Sound tab, switched on, no sound mode chosen (0).
  Start({"gm1"});
  auto& page = wnd_->MousePage()->page();
  page.SetSoundTab(true);
  page.SetSoundStarted(true);
  page.config().curSoundMode = 0;
  ASSERT_TRUE(page.config().Save(profile::MouseConfig::ProfilePath(page.device().folder)));
  wnd_->MousePage()->Reload();
  sound::SoundWave* wave = wnd_->SoundWorker();
  ASSERT_TRUE(wave->Running()) << "the stored state did not start the worker";
  EXPECT_EQ(SoundTab(), 1);
  EXPECT_TRUE(C("check_sound")->IsSelected());
  for (int n = 0; n < 3; ++n) EXPECT_FALSE(C("opt_SoundMode" + std::to_string(n))->IsSelected()) << n;
  Pump(600);  // more than a pace of the modes that step
  wave->Stop();
  // Only the restore: without a mode the light was never driven.
  EXPECT_EQ(Lighting(0), (std::vector<std::string>{"colour", "mode", "save", "end"}));
}

TEST_F(SoundLightingTest, WithoutAudioTheSoundTabSaysSoAndStaysClosed) {
  soundSource_ = [] { return std::make_unique<sound::FeedLevelSource>(std::vector<float>{}, false); };
  Start({"gm1"});
  ASSERT_TRUE(C("SoundOpt")->Click());
  EXPECT_EQ(SoundTab(), 0);
  EXPECT_FALSE(wnd_->MousePage()->page().config().curTabType);
  auto* box = dynamic_cast<app::CMsgWnd*>(ui::Window::FindWindowByTitle(app::CMsgWnd::kTitle));
  ASSERT_NE(box, nullptr) << "no SoundWarn box";
  EXPECT_EQ(box->FindControl("MessageText")->GetText(), "Sound-reactive lighting is not available on this system.");
  box->Close(0);
}

TEST_F(SoundLightingTest, StopsWhenAnotherMouseIsSelected) {
  Start({"gm1", "gm2"});
  ASSERT_EQ(wnd_->SelDevice(), 0);
  sound::SoundWave* wave = StartSound(0);
  ASSERT_TRUE(wave);
  wnd_->SelectDeviceByButton("btn_display1");
  Pump(30);
  EXPECT_FALSE(wave->Running());
  ExpectRestoredLast(0);
  EXPECT_TRUE(Lighting(1).empty()) << "the newly selected mouse got sound lighting reports";
}

TEST_F(SoundLightingTest, StopsWhenTheMouseIsUnplugged) {
  Start({"gm1"});
  sound::SoundWave* wave = StartSound(0);
  ASSERT_TRUE(wave);
  ASSERT_TRUE(bus_->Unplug(mice_[0]));
  Settle();
  EXPECT_FALSE(wave->Running());
}

TEST_F(SoundLightingTest, StopsAtShutdown) {
  Start({"gm1"});
  sound::SoundWave* wave = StartSound(0);
  ASSERT_TRUE(wave);
  wnd_->Close(0);
  Pump(30);
  EXPECT_FALSE(wave->Running());
  delete wnd_;
  wnd_ = nullptr;
  ExpectRestoredLast(0);
}

}  // namespace
}  // namespace pelmora::testing
