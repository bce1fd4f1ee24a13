// The sound-reactive lighting worker on an emulated mouse, fed with levels:
// what the mouse receives for silence and a tone in each mode, the restore
// at the end, the apply lock, and start/stop in quick succession. Waits run
// four times faster than in the program; the checks are on order and
// content, never on time.

#include "sound/sound_wave.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "device/apply_lock.h"
#include "device/commands.h"
#include "sim/sim_bus.h"
#include "sound/report_text.h"
#include "sound/sample_lighting.h"
#include "support/emulated_mouse.h"

namespace pelmora::sound {
namespace {

using Strings = std::vector<std::string>;
using namespace std::chrono_literals;

const Strings kRestore = {"dpi2 3 3 3", "fx5 s3 d1 n7 b6 y1", "save", "end"};

using testing::SampleLighting;

class SoundWaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mouse_ = bus_.Plug("gm1");
    ASSERT_TRUE(mouse_);
    handle_ = sim::OpenConfigHandle(bus_, mouse_);
    ASSERT_TRUE(handle_);
  }

  std::unique_ptr<SoundWave> Make(std::vector<float> peaks, bool available = true) {
    SoundWave::Hooks hooks;
    hooks.handle = [this] { return handle_; };
    hooks.lightingWanted = [this] { ++lightingRequests_; };
    hooks.spectrum = [this](const SpectrumValues& v) {
      spectra_++;
      lastSpectrumFirst_ = v[0];
    };
    SoundWave::Timing timing;
    timing.speedup = 4;
    timing.restoreDeadline = 300ms;
    auto wave = std::make_unique<SoundWave>(std::make_unique<FeedLevelSource>(std::move(peaks), available),
                                            std::move(hooks), timing);
    wave->SetLedCount(10);
    wave->SetLighting(SampleLighting());
    return wave;
  }

  Strings Received() const {
    Strings out;
    for (const auto& e : mouse_->Trace())
      if (e.direction == sim::TraceEntry::Direction::SetFeature) out.push_back(testing::Describe(e.bytes));
    return out;
  }

  // Polls the mouse's trace until `pred` holds; fails after 10 s.
  template <typename Pred>
  bool WaitForReports(Pred pred) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (pred(Received())) return true;
      std::this_thread::sleep_for(5ms);
    }
    ADD_FAILURE() << "the mouse did not receive the expected reports in time";
    return false;
  }

  static size_t Count(const Strings& s, const std::string& what) {
    return static_cast<size_t>(std::count(s.begin(), s.end(), what));
  }

  // The reports before the restore; checks the restore closes the trace.
  static Strings StepsBeforeRestore(const Strings& all) {
    EXPECT_GE(all.size(), kRestore.size());
    if (all.size() < kRestore.size()) return {};
    Strings tail(all.end() - static_cast<long>(kRestore.size()), all.end());
    EXPECT_EQ(tail, kRestore);
    return Strings(all.begin(), all.end() - static_cast<long>(kRestore.size()));
  }

  sim::SimBus bus_;
  std::shared_ptr<sim::EmulatedMouse> mouse_;
  hid::HandlePtr handle_;
  std::atomic<int> lightingRequests_{0};
  std::atomic<int> spectra_{0};
  std::atomic<float> lastSpectrumFirst_{0};
};

std::vector<float> Tone(float peak, int ticks = 2000) { return std::vector<float>(static_cast<size_t>(ticks), peak); }

TEST_F(SoundWaveTest, SilenceInEachMode) {
  const struct {
    int mode;
    Strings pattern;  // the steps repeat this
  } cases[] = {
      {2, {"fx13 s2 d0 n10 b0 y0", "fx6 s1 d1 n0 b0 y0"}},
      {3, {"fx13 s2 d0 n10 b3 y0", "fx2 s2 d0 n10 b4 y0", "dpi2 15 0 0", "fx13 s2 d0 n10 b3 y0",
           "fx2 s2 d0 n10 b4 y0", "dpi2 0 0 15", "fx13 s2 d0 n10 b3 y0", "fx2 s2 d0 n10 b4 y0", "dpi2 15 15 0",
           "fx13 s2 d0 n10 b3 y0", "fx2 s2 d0 n10 b4 y0", "dpi2 15 0 15"}},
      {4, {"fx4 s0 d0 n10 b3 y1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode));
    mouse_ = nullptr;
    SetUp();
    auto wave = Make({});
    wave->Start(c.mode);
    ASSERT_TRUE(wave->Running());
    WaitForReports([&](const Strings& s) { return s.size() >= std::max<size_t>(4, c.pattern.size()); });
    wave->Stop();
    EXPECT_FALSE(wave->Running());
    Strings steps = StepsBeforeRestore(Received());
    ASSERT_GE(steps.size(), c.pattern.size());
    for (size_t i = 0; i < steps.size(); ++i) EXPECT_EQ(steps[i], c.pattern[i % c.pattern.size()]) << i;
  }
}

TEST_F(SoundWaveTest, ToneInModeFourSpeedsUpAfterTheHistoryFills) {
  // A steady tone at 60 %: band 0 for the first five ticks, then 4, then 7.
  auto wave = Make(Tone(0.6f));
  wave->Start(4);
  WaitForReports([](const Strings& s) { return Count(s, "fx8 s5 d0 n10 b1 y0") >= 2; });
  wave->Stop();
  Strings steps = StepsBeforeRestore(Received());
  ASSERT_FALSE(steps.empty());
  EXPECT_EQ(steps.front(), "fx4 s0 d0 n10 b3 y1");  // the first tick comes before any level
  // Quiet, then band 4, then band 7: never back.
  int phase = 0;
  const Strings phases = {"fx4 s0 d0 n10 b3 y1", "fx8 s2 d0 n10 b1 y0", "fx8 s5 d0 n10 b1 y0"};
  for (const auto& r : steps) {
    while (phase < 3 && r != phases[static_cast<size_t>(phase)]) ++phase;
    ASSERT_LT(phase, 3) << "unexpected report " << r;
  }
  EXPECT_GE(lightingRequests_.load(), 3);
  EXPECT_GT(spectra_.load(), 0);
  EXPECT_GT(lastSpectrumFirst_.load(), 0.0f);
}

TEST_F(SoundWaveTest, ToneInModeTwoFillsTheBar) {
  auto wave = Make(Tone(0.6f));
  wave->Start(2);
  // A fill to band 4: LEDs 0 to 3 one after another.
  const Strings fill = {"fx6 s1 d1 n0 b0 y0", "fx6 s1 d1 n1 b0 y0", "fx6 s1 d1 n2 b0 y0", "fx6 s1 d1 n3 b0 y0"};
  auto hasFill = [&](const Strings& s) { return std::search(s.begin(), s.end(), fill.begin(), fill.end()) != s.end(); };
  WaitForReports(hasFill);
  wave->Stop();
  Strings steps = StepsBeforeRestore(Received());
  EXPECT_TRUE(hasFill(steps));
  EXPECT_EQ(steps.front(), "fx13 s2 d0 n10 b0 y0");  // quiet before the history fills
}

TEST_F(SoundWaveTest, ToneInModeThreeFlashesFaster) {
  auto wave = Make(Tone(0.6f));
  wave->Start(3);
  WaitForReports([](const Strings& s) { return Count(s, "fx2 s2 d0 n10 b0 y0") >= 2; });
  wave->Stop();
  Strings steps = StepsBeforeRestore(Received());
  // Once loud: effect 2 (brightness 0), a colour, effect 13 (brightness 0).
  auto first = std::find(steps.begin(), steps.end(), "fx2 s2 d0 n10 b0 y0");
  ASSERT_NE(first, steps.end());
  ASSERT_GE(steps.end() - first, 3);
  EXPECT_EQ(first[1].rfind("dpi2 ", 0), 0u) << first[1];
  EXPECT_EQ(first[2], "fx13 s2 d0 n10 b0 y0");
}

TEST_F(SoundWaveTest, NoAudioMeansNotStartedAndNothingSent) {
  auto wave = Make(Tone(0.6f), /*available=*/false);
  EXPECT_FALSE(wave->AudioAvailable());
  wave->Start(4);
  EXPECT_FALSE(wave->Running());
  wave->Stop();
  EXPECT_TRUE(Received().empty());
}

TEST_F(SoundWaveTest, QuickStartStopEndsEachRunWithOneRestore) {
  auto wave = Make(Tone(0.6f));
  for (int i = 0; i < 8; ++i) {
    wave->Start(2 + i % 3);
    if (i % 2) std::this_thread::sleep_for(10ms);
    wave->Stop();
    wave->Stop();  // idempotent
  }
  Strings all = Received();
  EXPECT_EQ(Count(all, "save"), 8u);
  EXPECT_EQ(all.back(), "end");
  // Nothing of a run comes after its restore: each "end" is followed by
  // the next run's reports or nothing, never by a save of the same run.
  StepsBeforeRestore(all);
}

TEST_F(SoundWaveTest, StepsPauseWhileAnApplyHoldsTheLock) {
  auto wave = Make({});
  wave->Start(4);
  WaitForReports([](const Strings& s) { return !s.empty(); });
  size_t before;
  {
    std::lock_guard<std::mutex> apply(device::ApplyLock());
    before = Received().size();
    std::this_thread::sleep_for(400ms);  // several pace ticks
    EXPECT_EQ(Received().size(), before);
  }
  WaitForReports([&](const Strings& s) { return s.size() > before; });
  wave->Stop();
  StepsBeforeRestore(Received());
}

TEST_F(SoundWaveTest, StopDuringAnApplyGivesUpTheRestoreAtTheDeadline) {
  auto wave = Make({});
  wave->Start(4);
  WaitForReports([](const Strings& s) { return !s.empty(); });
  size_t before;
  {
    std::lock_guard<std::mutex> apply(device::ApplyLock());
    before = Received().size();
    wave->Stop();  // returns: the restore waits for the lock only until its deadline
    EXPECT_FALSE(wave->Running());
  }
  EXPECT_EQ(Received().size(), before);
}

TEST_F(SoundWaveTest, LightingChangesWhileRunning) {
  auto wave = Make(Tone(0.6f));
  wave->Start(3);
  std::thread page([&] {
    for (int i = 0; i < 50; ++i) {
      auto l = SampleLighting();
      l.mode = i % 2 ? 5 : 7;
      wave->SetLighting(l);
      wave->Start(3);  // a repeated start only sets the mode
      std::this_thread::sleep_for(2ms);
    }
  });
  page.join();
  auto l = SampleLighting();
  l.mode = 9;
  l.currentDpi = 0;
  wave->SetLighting(l);
  wave->Stop();
  Strings all = Received();
  ASSERT_GE(all.size(), 4u);
  // The restore uses the latest lighting: level 0 (its gear 1 before any
  // colour step since the last copy) and lighting mode 9.
  EXPECT_EQ(all[all.size() - 3], "fx9 s3 d1 n7 b6 y1");
  EXPECT_EQ(all.back(), "end");
}

}  // namespace
}  // namespace pelmora::sound
