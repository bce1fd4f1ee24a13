// pelmoractl sound: sound-reactive lighting on the selected mouse for a
// while, from the system's audio or from a file of levels, then the
// mouse's own lighting back.

#include <signal.h>
#include <time.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "device/capability.h"
#include "device/commands.h"
#include "device/device_table.h"
#include "device_session.h"
#include "platform/atomic_file.h"
#include "profile/mouse_config.h"
#include "sound/level_source.h"
#include "sound/pulse_level_source.h"
#include "sound/sound_wave.h"

namespace pelmora::ctl {
namespace {

constexpr const char* kSoundUsage =
    "usage: pelmoractl [--simulate] sound --mode 2|3|4 --seconds S [--levels FILE] [--device N]\n"
    "  --levels FILE  one level in percent (0-100) per line, one per 100 ms, then silence;\n"
    "                 without it the level of the sound the computer plays is followed\n";
// One day, 24 * 3600 = 86400 seconds, is the longest --seconds accepted.
constexpr double kMaxSeconds = 24 * 3600;

// Copies the DPI gears, lighting mode, speed, direction, brightness and symmetry from the stored
// profile for SoundWave. Bit i of colourEnableMask is set for each enabled slot, so slots 0 and 2
// give 0b101 = 5.
profile::SoundLightingCopy LightingOf(const profile::MouseConfig& config) {
  profile::SoundLightingCopy copy;
  copy.currentDpi = config.cruseldpi;
  for (int i = 0; i < profile::kDpiLevels; ++i)
    copy.dpiLevels[static_cast<size_t>(i)] = config.dpiLevels[static_cast<size_t>(i)].gear;
  for (int i = 0; i < profile::kLedSlots; ++i)
    if (config.ledColors[static_cast<size_t>(i)].enabled) copy.colourEnableMask |= 1 << i;
  copy.mode = config.curselmode;
  copy.speed = config.frequencyvalue;
  copy.direction = config.directionsel;
  copy.brightness = config.brightnessvalue;
  copy.symmetry = config.issysmetry ? 1 : 0;
  return copy;
}

// Waits `seconds`, or less when SIGINT or SIGTERM comes (the lighting is
// restored either way). The signals are blocked in every thread started
// after this, so only this wait takes them.
void WaitOrInterrupt(double seconds, const sigset_t& signals) {
  // Splits the seconds into whole and nanosecond parts: 2.5 gives {2, 500000000}. end is kept on
  // the steady clock for recomputing.
  timespec left{static_cast<time_t>(seconds), static_cast<long>((seconds - std::floor(seconds)) * 1e9)};
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (true) {
    // A return above 0 is a caught SIGINT or SIGTERM. Any error other than EINTR, such as the
    // timeout, also ends the wait. On EINTR the time left is worked out again from end, so an
    // interruption does not restart the full wait.
    int got = sigtimedwait(&signals, nullptr, &left);
    if (got > 0 || errno != EINTR) return;
    const auto rest = end - std::chrono::steady_clock::now();
    if (rest <= std::chrono::steady_clock::duration::zero()) return;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(rest).count();
    left = {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
  }
}

}  // namespace

// Parses and checks every argument and the levels file before touching a device. It then runs
// SoundWave on the selected mouse until the time is up or SIGINT or SIGTERM arrives, and stops it.
int CmdSound(Context& ctx, const std::vector<std::string>& arguments) {
  std::vector<std::string> args = arguments;
  int mode = 0;
  double seconds = -1;
  std::string levelsFile;
  std::vector<std::string> rest;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == "--mode" && hasValue) {
      const std::string& v = args[++i];
      // A value other than 2, 3 or 4 becomes -1. Like an absent --mode (0), it is caught by the
      // check below.
      mode = (v == "2" || v == "3" || v == "4") ? v[0] - '0' : -1;
    } else if (a == "--seconds" && hasValue) {
      char* end = nullptr;
      seconds = std::strtod(args[++i].c_str(), &end);
      // -2 marks a bad value: trailing text as in "5s", zero, negative, NaN (the negated
      // comparison catches it) or more than a day.
      if (*end != '\0' || !(seconds > 0) || seconds > kMaxSeconds) seconds = -2;
    } else if (a == "--levels" && hasValue) {
      levelsFile = args[++i];
    } else if (a == "--device" && hasValue) {
      rest.push_back(a);
      rest.push_back(args[++i]);
    } else {
      std::fprintf(stderr, "pelmoractl: unknown or incomplete argument %s\n%s", a.c_str(), kSoundUsage);
      return kExitUsage;
    }
  }
  if (mode < 2) {
    std::fprintf(stderr, "pelmoractl: --mode must be 2, 3 or 4\n%s", kSoundUsage);
    return kExitUsage;
  }
  if (seconds <= 0) {
    std::fprintf(stderr, "pelmoractl: --seconds needs a number of seconds above 0 (at most a day)\n%s",
                 kSoundUsage);
    return kExitUsage;
  }

  std::unique_ptr<sound::LevelSource> source;
  // The levels file is read and parsed first, so a bad file fails before any device is opened.
  if (!levelsFile.empty()) {
    std::string text, error;
    std::vector<float> peaks;
    if (!platform::ReadFile(levelsFile, text)) {
      std::fprintf(stderr, "pelmoractl: cannot read %s\n", levelsFile.c_str());
      return kExitFailure;
    }
    if (!sound::ParseLevels(text, peaks, error)) {
      std::fprintf(stderr, "pelmoractl: %s: %s\n", levelsFile.c_str(), error.c_str());
      return kExitFailure;
    }
    source = std::make_unique<sound::FeedLevelSource>(std::move(peaks));
  }

  // Blocked before any thread starts, so that every thread inherits it.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  // The audio-server source is made only when no levels file was given, and only after the mask is
  // set.
  if (!source) source = std::make_unique<sound::PulseLevelSource>();

  DeviceSession session(ctx);
  int exitCode = kExitOk;
  // rest holds only the --device pair, so SelectMouse sees nothing else.
  const int row = session.SelectMouse(rest, exitCode);
  if (row < 0) return exitCode;
  const device::DeviceEntry& mouse = session.finder().Row(static_cast<size_t>(row));
  const std::string folder = device::ResourceFolder(mouse);
  bool featureFound = false;
  const device::DeviceFeature feature = device::ReadDeviceFeature(folder, &featureFound);
  if (!featureFound) {
    std::fprintf(stderr, "pelmoractl: no capability file %s/Config/DeviceFeature.ini\n", folder.c_str());
    return kExitFailure;
  }
  profile::MouseConfig config;
  // Both a missing and a damaged profile refuse the command, since the lighting is taken from it.
  if (config.Load(folder) != profile::LoadResult::Loaded) {
    std::fprintf(stderr, "pelmoractl: the stored profile %s cannot be read\n",
                 profile::MouseConfig::ProfilePath(folder).c_str());
    return kExitFailure;
  }

  const hid::HandlePtr handle = mouse.hDevWr;
  sound::SoundWave::Hooks hooks;
  // The hook returns the row's handle, captured by value.
  hooks.handle = [handle] { return handle; };
  sound::SoundWave wave(std::move(source), hooks);
  // The LED count and lighting are given before Start, so the first frames use them.
  wave.SetLedCount(feature.LED_NUM);
  wave.SetLighting(LightingOf(config));
  wave.Start(mode);
  // When Start leaves the wave not running, the message blames missing audio and exits with
  // failure.
  if (!wave.Running()) {
    std::fprintf(stderr, "pelmoractl: no audio to follow (no sound server with a default output)\n");
    return kExitFailure;
  }
  std::printf("%s: sound mode %d for %g s\n", mouse.DevName.c_str(), mode, seconds);
  std::fflush(stdout);
  WaitOrInterrupt(seconds, signals);
  // Band and level are read before Stop; element 0 of the history is the level reported.
  const int band = wave.Band();
  const int level = wave.GetHistory()[0];
  wave.Stop();
  std::printf("stopped at level %d %%, band %d; the mouse's own lighting is back\n", level, band);
  return kExitOk;
}

}  // namespace pelmora::ctl
