// The PulseAudio level source against a private server with a null sink:
// the peak of a tone, silence, a change of the default output, a restarted
// server, no server at all, and the whole worker on an emulated mouse.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include "sim/sim_bus.h"
#include "sound/pulse_level_source.h"
#include "sound/pulse_server.h"
#include "sound/report_text.h"
#include "sound/sound_wave.h"

namespace pelmora::sound {
namespace {

using namespace std::chrono_literals;
using testing::PulseServer;

// Takes a peak every 100 ms, as the meter does, until one satisfies `pred`;
// false after `limit`.
template <typename Pred>
bool PeakUntil(LevelSource& source, Pred pred, std::chrono::seconds limit = 10s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(100ms);
    if (pred(source.TakePeak())) return true;
  }
  return false;
}

template <typename Pred>
bool Eventually(Pred pred, std::chrono::seconds limit = 10s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (pred()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

bool IsHalf(float peak) { return peak > 0.45f && peak < 0.55f; }

class PulseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Start()) << "pulseaudio did not start; see " << server_.Dir() << "/server.log";
    setenv("PULSE_SERVER", server_.Address().c_str(), 1);
  }
  void TearDown() override { unsetenv("PULSE_SERVER"); }

  PulseServer server_;
};

TEST_F(PulseTest, ToneGivesItsPeakAndSilenceZero) {
  PulseLevelSource source;
  ASSERT_TRUE(source.Available());
  ASSERT_TRUE(source.Open());
  EXPECT_EQ(source.MonitorSource(), "pelmora_null.monitor");
  server_.Play(server_.Tone(0.5, 20), "pelmora_null");
  EXPECT_TRUE(PeakUntil(source, IsHalf));
  server_.StopPlaying();
  // Nothing playing: the monitor delivers silence (or nothing at all).
  EXPECT_TRUE(PeakUntil(source, [n = 0](float p) mutable { return (p == 0.0f ? ++n : n = 0) >= 3; }));
  source.Close();
}

TEST_F(PulseTest, FollowsAChangeOfTheDefaultOutput) {
  ASSERT_EQ(server_.Pactl("load-module module-null-sink sink_name=pelmora_other"), 0);
  PulseLevelSource source;
  ASSERT_TRUE(source.Open());
  EXPECT_EQ(source.MonitorSource(), "pelmora_null.monitor");
  ASSERT_EQ(server_.Pactl("set-default-sink pelmora_other"), 0);
  EXPECT_TRUE(Eventually([&] { return source.MonitorSource() == "pelmora_other.monitor"; }));
  server_.Play(server_.Tone(0.5, 20), "pelmora_other");
  EXPECT_TRUE(PeakUntil(source, IsHalf));
}

TEST_F(PulseTest, ReconnectsToARestartedServer) {
  PulseLevelSource source;
  ASSERT_TRUE(source.Open());
  server_.Stop();
  EXPECT_TRUE(Eventually([&] { return source.MonitorSource().empty(); }));
  ASSERT_TRUE(server_.Start());
  EXPECT_TRUE(Eventually([&] { return source.MonitorSource() == "pelmora_null.monitor"; }));
  server_.Play(server_.Tone(0.5, 20), "pelmora_null");
  EXPECT_TRUE(PeakUntil(source, IsHalf));
}

TEST(PulseNoServer, NotAvailableAndNothingSent) {
  char dir[] = "/tmp/pelmora-nopulse.XXXXXX";
  ASSERT_TRUE(mkdtemp(dir));
  setenv("PULSE_SERVER", (std::string("unix:") + dir + "/native").c_str(), 1);
  sim::SimBus bus;
  auto mouse = bus.Plug("gm1");
  ASSERT_TRUE(mouse);
  {
    auto source = std::make_unique<PulseLevelSource>();
    EXPECT_FALSE(source->Available());
    SoundWave::Hooks hooks;
    hooks.handle = [] { return hid::HandlePtr(); };
    SoundWave wave(std::move(source), hooks);
    EXPECT_FALSE(wave.AudioAvailable());
    wave.Start(4);
    EXPECT_FALSE(wave.Running());
  }
  EXPECT_TRUE(mouse->Trace().empty());
  // No server was started on our behalf.
  EXPECT_FALSE(std::filesystem::exists(std::string(dir) + "/native"));
  unsetenv("PULSE_SERVER");
  rmdir(dir);
}

// The whole worker on the server: mode 4 goes from the quiet report to the
// loud ones while a tone plays, and ends with the restore.
TEST_F(PulseTest, ModeFourFollowsATone) {
  sim::SimBus bus;
  auto mouse = bus.Plug("gm1");
  ASSERT_TRUE(mouse);
  hid::HandlePtr handle;
  for (const auto& c : bus.Enumerate())
    if (c.path == bus.PathOf(mouse) && c.usagePage == hid::kUsagePageConfig)
      handle = bus.Open(c, hid::Access::Write).handle;
  ASSERT_TRUE(handle);
  auto received = [&] {
    std::vector<std::string> out;
    for (const auto& e : mouse->Trace())
      if (e.direction == sim::TraceEntry::Direction::SetFeature) out.push_back(testing::Describe(e.bytes));
    return out;
  };
  SoundWave::Hooks hooks;
  hooks.handle = [&] { return handle; };
  SoundWave wave(std::make_unique<PulseLevelSource>(), hooks);
  wave.SetLedCount(10);
  profile::SoundLightingCopy lighting;
  lighting.mode = 3;
  lighting.brightness = 5;
  wave.SetLighting(lighting);
  ASSERT_TRUE(wave.AudioAvailable());
  server_.Play(server_.Tone(0.5, 20), "pelmora_null");
  wave.Start(4);
  ASSERT_TRUE(wave.Running());
  // Band 0 until the history holds enough of the tone, then loud steps.
  EXPECT_TRUE(Eventually([&] {
    auto r = received();
    return std::count_if(r.begin(), r.end(), [](const std::string& s) { return s.rfind("fx8 ", 0) == 0; }) >= 2;
  }));
  EXPECT_GT(wave.GetHistory()[0], 40);
  wave.Stop();
  auto r = received();
  ASSERT_GE(r.size(), 6u);
  EXPECT_EQ(r.front(), "fx4 s0 d0 n10 b3 y1");
  const std::vector<std::string> restore = {"dpi0 0 0 0", "fx3 s0 d0 n7 b5 y0", "save", "end"};
  EXPECT_EQ(std::vector<std::string>(r.end() - 4, r.end()), restore);
}

}  // namespace
}  // namespace pelmora::sound
