#pragma once
// The software macro player ("SoftWareMacroSendThd"): sleeps until the
// listener asks for a run, then plays the playback record with its cycle
// mode, delays and optional random extra delay, through the device or the
// local output, and releases everything the run pressed when it ends.
//
// Delays are kept against absolute deadlines, so a run of many short
// delays does not drift by the sum of the oversleeps.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "macro/play_flags.h"
#include "macro/playback_output.h"

namespace pelmora::macro {

// Section "Macro" of the settings file.
struct RandomDelaySettings {
  bool use = false;  // "UseRandomDelay"
  int min = 0;       // "MinRandomDelay", ms
  int max = 0;       // "MaxRandomDelay", ms
};
using RandomDelaySource = std::function<RandomDelaySettings()>;
// Reads the three keys from the settings file at `path` (re-read per call,
// so a change applies from the next event).
RandomDelaySource SettingsFileDelays(std::string path = "res/Set.ini");

inline constexpr int kMaxRandomizedWait = 10000;  // ms, cap of a wait with a random part
inline constexpr int kHeldRepeatLimit = 10000;    // passes of a repeat-while-held run

// The wait after one event: the event's delay, plus a random part for
// presses and releases when enabled (Min/Max swapped when reversed, the sum
// capped at 10000 ms).
int EventWait(const MacroEvent& event, const RandomDelaySettings& settings, std::mt19937& rng);

class SoftwareMacroPlayer {
 public:
  using Clock = std::chrono::steady_clock;
  // Observes every event as it is played (tests and measurements); runs on
  // the player thread.
  using EventObserver = std::function<void(int index, Clock::time_point scheduled)>;

  SoftwareMacroPlayer(PlaybackState& state, PlaybackOutputs outputs,
                      RandomDelaySource delays = SettingsFileDelays());
  ~SoftwareMacroPlayer();
  SoftwareMacroPlayer(const SoftwareMacroPlayer&) = delete;
  SoftwareMacroPlayer& operator=(const SoftwareMacroPlayer&) = delete;

  void Start();
  // Ends the thread (at the next event boundary) and joins it.
  void Stop();

  void SetEventObserver(EventObserver observer) { observer_ = std::move(observer); }

  // Runs ended so far; WaitRuns blocks until at least n have ended or the
  // timeout passes, and tells which.
  uint64_t runs() const;
  bool WaitRuns(uint64_t n, std::chrono::milliseconds timeout) const;
  // Passes and events played in the last run that ended.
  int lastRunPasses() const { return lastPasses_; }
  int lastRunEvents() const { return lastEvents_; }

 private:
  void Loop();
  void Run();
  // Plays one pass; the number of events played.
  int PlayPass(const MacroRecord& record, uint8_t mode);
  bool PassStopped(uint8_t mode) const;

  PlaybackState& state_;
  MacroPlayFlags& flags_;
  PlaybackOutputs outputs_;
  RandomDelaySource delays_;
  EventObserver observer_;

  std::atomic<bool> stop_{false};
  std::mt19937 rng_;
  Clock::time_point deadline_{};
  bool usedLocal_ = false;
  bool usedDevice_ = false;

  mutable std::mutex runsMutex_;
  mutable std::condition_variable runsCv_;
  uint64_t runs_ = 0;
  std::atomic<int> lastPasses_{0};
  std::atomic<int> lastEvents_{0};

  std::thread thread_;
};

}  // namespace pelmora::macro
