#include "macro/software_macro_player.h"

#include <pthread.h>

#include <algorithm>

#include "log/log.h"
#include "platform/ini.h"
#include "platform/realtime.h"

namespace pelmora::macro {
namespace {

// A deadline missed by more than this (a stalled system, a slow device) is
// moved to now instead of being caught up with a burst of events.
constexpr auto kCatchUpLimit = std::chrono::milliseconds(100);
// The shortest time a pass takes, so that a macro of zero delays repeats at
// most a thousand times a second instead of spinning.
constexpr auto kMinPassWait = std::chrono::milliseconds(1);

}  // namespace

RandomDelaySource SettingsFileDelays(std::string path) {
  return [path = std::move(path)] {
    const platform::Ini ini(path);
    RandomDelaySettings s;
    s.use = ini.GetInt("Macro", "UseRandomDelay") != 0;
    s.min = ini.GetInt("Macro", "MinRandomDelay");
    s.max = ini.GetInt("Macro", "MaxRandomDelay");
    return s;
  };
}

int EventWait(const MacroEvent& event, const RandomDelaySettings& settings, std::mt19937& rng) {
  const int delay = event.delay;
  if (!settings.use || (event.state != kStatePress && event.state != kStateRelease)) return delay;
  int lo = std::max(0, settings.min), hi = std::max(0, settings.max);
  if (lo > hi) std::swap(lo, hi);
  const int r = std::uniform_int_distribution<int>(lo, hi)(rng);
  // Compared in full width: a sum past 65535 must not wrap to a short wait.
  const long sum = static_cast<long>(r) + delay;
  return sum > kMaxRandomizedWait ? kMaxRandomizedWait : static_cast<int>(sum);
}

SoftwareMacroPlayer::SoftwareMacroPlayer(PlaybackState& state, PlaybackOutputs outputs,
                                         RandomDelaySource delays)
    : state_(state), flags_(state.flags), outputs_(std::move(outputs)), delays_(std::move(delays)) {}

SoftwareMacroPlayer::~SoftwareMacroPlayer() { Stop(); }

void SoftwareMacroPlayer::Start() {
  if (thread_.joinable()) return;
  stop_ = false;
  thread_ = std::thread([this] { Loop(); });
  log::Info("SoftWareMacroSendThd created");
}

void SoftwareMacroPlayer::Stop() {
  if (!thread_.joinable()) return;
  stop_ = true;
  state_.Notify();
  thread_.join();
}

uint64_t SoftwareMacroPlayer::runs() const {
  std::lock_guard lock(runsMutex_);
  return runs_;
}

bool SoftwareMacroPlayer::WaitRuns(uint64_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(runsMutex_);
  return runsCv_.wait_for(lock, timeout, [&] { return runs_ >= n; });
}

void SoftwareMacroPlayer::Loop() {
  pthread_setname_np(pthread_self(), "SoftWareMacroSe");  // 15 characters at most
  platform::MakeCurrentThreadRealtime("SoftWareMacroSendThd");
  while (!stop_) {
    state_.WaitFor(stop_, [this] { return flags_.StartRequest.load() == 1; });
    if (stop_) break;
    Run();
  }
}

bool SoftwareMacroPlayer::PassStopped(uint8_t mode) const {
  if (flags_.StopRequest.load() == 1) return true;
  if (mode == kCycleUntilRelease) return flags_.TriggerHeld.load() == 0;
  if (mode == kCycleUntilClick) return flags_.ToggleOn.load() == 0;
  if (mode == kClickUntilRelease) return flags_.ClickReleaseOn.load() == 0;
  return false;  // a counted run is not stopped by the button
}

void SoftwareMacroPlayer::Run() {
  // One generator per run, seeded from the system's random source.
  rng_.seed(std::random_device{}());
  usedLocal_ = usedDevice_ = false;
  deadline_ = Clock::now();
  const uint8_t mode = state_.RecordMode();
  int passes = 0, events = 0;
  uint64_t requestsAtStart = 0;
  {
    std::lock_guard lock(state_.wakeMutex_);
    requestsAtStart = state_.startRequests_;
  }

  if (mode == kCycleUntilClick) {
    while (!stop_ && flags_.ToggleOn.load() == 1) {
      const MacroRecord record = state_.Record();
      if (record.num == 0) break;  // nothing to repeat; spinning would only burn a core
      flags_.Playing = 1;
      events += PlayPass(record, mode);
      ++passes;
      if (flags_.StopRequest.load() == 1) break;
    }
  } else {
    int count = 1;
    if (mode == kCycleUntilRelease) count = kHeldRepeatLimit;
    if (mode == kCycleTimes) count = state_.Record().macRpt;
    for (int i = 0; i < count && !stop_; ++i) {
      const MacroRecord record = state_.Record();
      if (record.num == 0) break;
      flags_.Playing = 1;
      if (mode == kCycleUntilRelease && flags_.TriggerHeld.load() == 0) break;
      if (mode == kClickUntilRelease && flags_.ClickReleaseOn.load() == 0) break;
      events += PlayPass(record, mode);
      ++passes;
      if (flags_.StopRequest.load() == 1) break;
    }
  }

  // Release what the run left down, on every path it used.
  if (usedDevice_ && outputs_.device) outputs_.device->ReleaseAll();
  if (usedLocal_ && outputs_.local) outputs_.local->ReleaseAll();

  {
    // Under the wake lock, so a request either lands before (and is kept
    // for the next run) or after (and starts a new one); it is never lost.
    // A click-until-release release that comes while the stopped run is
    // still releasing its keys asks for a new pass: keep it.
    std::lock_guard lock(state_.wakeMutex_);
    flags_.StopRequest = 0;
    const bool newRequest = state_.startRequests_ != requestsAtStart;
    if (flags_.RestartRequest.load() == 1)
      flags_.RestartRequest = 0;
    else if (!newRequest)
      flags_.StartRequest = 0;
    flags_.Playing = 0;
  }
  lastPasses_ = passes;
  lastEvents_ = events;
  {
    std::lock_guard lock(runsMutex_);
    ++runs_;
  }
  runsCv_.notify_all();
}

int SoftwareMacroPlayer::PlayPass(const MacroRecord& record, uint8_t mode) {
  const int yStep = record.YStepEn ? record.YStep : 0;
  int played = 0;
  bool slept = false;
  for (int c = 0; c < std::min<int>(record.num, kMaxEvents); ++c) {
    if (stop_ || PassStopped(mode)) break;
    const MacroEvent event = record.Event(c);
    const bool device = outputs_.useDevice && outputs_.useDevice();
    PlaybackOutput* out = device ? outputs_.device : outputs_.local;
    if (out) {
      (device ? usedDevice_ : usedLocal_) = true;
      out->Play(event, yStep);
    }
    if (observer_) observer_(c, deadline_);
    ++played;

    const RandomDelaySettings settings = delays_ ? delays_() : RandomDelaySettings{};
    const int wait = EventWait(event, settings, rng_);
    log::Info("delay_t:%d", wait);
    deadline_ += std::chrono::milliseconds(wait);
    const auto now = Clock::now();
    if (now - deadline_ > kCatchUpLimit) deadline_ = now;
    if (deadline_ > now) {
      slept = true;
      if (state_.SleepUntil(stop_, deadline_)) break;
    }
  }
  // A repeated pass without any wait would never block: at real-time
  // priority that starves the desktop (and RLIMIT_RTTIME ends the process).
  if (played > 0 && !slept && !stop_) {
    deadline_ = Clock::now() + kMinPassWait;
    state_.SleepUntil(stop_, deadline_);
  }
  return played;
}

}  // namespace pelmora::macro
