// The main window never leaves a mouse in sound lighting: its worker stops,
// and the mouse gets its own lighting back, when another mouse is selected,
// when the mouse is unplugged and when the program shuts down.

#include <algorithm>

#include "app/app_fixture.h"
#include "device/commands.h"
#include "sound/level_source.h"
#include "sound/sound_wave.h"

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

  void ExpectRestoredLast(size_t mouse) {
    auto r = Lighting(mouse);
    ASSERT_GE(r.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(r.end() - 4, r.end()),
              (std::vector<std::string>{"colour", "mode", "save", "end"}));
  }
};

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
