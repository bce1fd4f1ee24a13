// CPU of the sound-reactive lighting: the threads named Sound* (meter,
// pacing, device, spectrum and the audio client's mainloop) over 10 s of
// sound mode 3 following a tone on a private PulseAudio server (the level
// file of the command line when no server can be started), and the whole
// process over 5 s once stopped. Bounds: 1 % of one core running, nothing
// measurable (under 1 ms) stopped.

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include <sys/resource.h>

#include "sim/sim_bus.h"
#include "sound/pulse_level_source.h"
#include "sound/pulse_server.h"
#include "sound/sound_wave.h"

namespace {

using namespace pelmora;
using namespace std::chrono_literals;

constexpr auto kRunning = 10s;
constexpr auto kStopped = 5s;
constexpr double kRunningBound = 0.01;  // share of one core
constexpr double kStoppedBoundMs = 1.0;

// CPU time of this process's threads whose name starts with "Sound", from
// the scheduler's nanosecond run time of each thread.
double SoundThreadSeconds(int* threads = nullptr) {
  double ns = 0;
  int count = 0;
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return 0;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    const std::string task = std::string("/proc/self/task/") + e->d_name;
    std::ifstream comm(task + "/comm");
    std::string name;
    std::getline(comm, name);
    if (name.rfind("Sound", 0) != 0) continue;
    std::ifstream schedstat(task + "/schedstat");
    double runtime = 0;
    schedstat >> runtime;
    ns += runtime;
    ++count;
  }
  closedir(dir);
  if (threads) *threads = count;
  return ns / 1e9;
}

double ProcessSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main() {
  sound::testing::PulseServer server;
  const bool pulse = server.Start();
  std::unique_ptr<sound::LevelSource> source;
  if (pulse) {
    setenv("PULSE_SERVER", server.Address().c_str(), 1);
    server.Play(server.Tone(0.5, 30), "pelmora_null");
    source = std::make_unique<sound::PulseLevelSource>();
  } else {
    std::fprintf(stderr, "no PulseAudio server could be started; following a level file instead\n");
    std::vector<float> peaks;
    for (int i = 0; i < 400; ++i) peaks.push_back(static_cast<float>(i % 10) / 10.0f);
    source = std::make_unique<sound::FeedLevelSource>(peaks);
  }

  sim::SimBus bus;
  auto mouse = bus.Plug("gm1");
  hid::HandlePtr handle;
  for (const auto& c : bus.Enumerate())
    if (c.path == bus.PathOf(mouse) && c.usagePage == hid::kUsagePageConfig)
      handle = bus.Open(c, hid::Access::Write).handle;
  sound::SoundWave::Hooks hooks;
  hooks.handle = [&] { return handle; };
  hooks.spectrum = [](const sound::SpectrumValues&) {};
  sound::SoundWave wave(std::move(source), hooks);
  wave.SetLedCount(10);

  wave.Start(3);
  if (!wave.Running()) {
    std::fprintf(stderr, "the sound lighting did not start\n");
    return 1;
  }
  std::this_thread::sleep_for(500ms);  // past the first peak
  int threads = 0;
  const double runBefore = SoundThreadSeconds();
  std::this_thread::sleep_for(kRunning);
  const double running = SoundThreadSeconds(&threads) - runBefore;
  const int band = wave.Band();
  wave.Stop();
  server.StopPlaying();

  std::this_thread::sleep_for(200ms);
  int idleThreads = 0;
  const double stopBefore = ProcessSeconds();
  const double soundBefore = SoundThreadSeconds();
  std::this_thread::sleep_for(kStopped);
  const double stopped = ProcessSeconds() - stopBefore;
  const double soundStopped = SoundThreadSeconds(&idleThreads) - soundBefore;

  const double runSeconds = std::chrono::duration<double>(kRunning).count();
  const double share = running / runSeconds;
  std::printf("source: %s; %zu reports sent, band %d at the end\n", pulse ? "PulseAudio null sink with a tone" : "level file",
              mouse->Trace().size(), band);
  std::printf("running, %d Sound* threads: %.1f ms CPU in %.0f s = %.3f %% of a core (bound %.1f %%, ratio %.3f) %s\n",
              threads, running * 1000, runSeconds, share * 100, kRunningBound * 100, share / kRunningBound,
              share < kRunningBound ? "ok" : "OVER");
  std::printf("stopped (%d Sound* threads left idle): process %.2f ms CPU, sound threads %.2f ms in %.0f s "
              "(bound %.1f ms, ratio %.3f) %s\n",
              idleThreads, stopped * 1000, soundStopped * 1000, std::chrono::duration<double>(kStopped).count(),
              kStoppedBoundMs, stopped * 1000 / kStoppedBoundMs, stopped * 1000 < kStoppedBoundMs ? "ok" : "OVER");
  return share < kRunningBound && stopped * 1000 < kStoppedBoundMs ? 0 : 1;
}
