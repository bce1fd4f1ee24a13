/*
 * Runs the sound-reactive lighting on threads that share mutex_ and one condition variable wake_.
 * Start opens the level source and launches the meter, pacing, device and, with a spectrum hook,
 * spectrum threads. The meter turns each peak into a level in history_ and recomputes band_; the
 * pacing thread raises paceTick_; the device thread waits for that tick when its mode needs one,
 * takes a snapshot of mode, band, newest level, lighting and LED count, and runs one ModeSteps
 * step. Stop clears running_ and deviceLoop_, wakes every thread and joins them; the device thread
 * sends the restore as it leaves, through DeviceOutput.
 */
#include "sound/sound_wave.h"

#include <pthread.h>

#include "device/apply_lock.h"
#include "device/commands.h"
#include "log/log.h"
#include "platform/realtime.h"
#include "sound/mode_steps.h"

namespace pelmora::sound {

namespace {
using Clock = std::chrono::steady_clock;
// While an apply holds the lock the device thread looks again this often.
constexpr auto kApplyRetry = std::chrono::milliseconds(20);

// True only for the modes ModeSteps handles, 2 to 4.
bool ModeHasSteps(int mode) { return mode >= ModeSteps::kMinMode && mode <= ModeSteps::kMaxMode; }
}  // namespace

// The device thread's reports and waits.
class SoundWave::DeviceOutput : public StepOutput {
 public:
  explicit DeviceOutput(SoundWave& owner) : owner_(owner) {}

  // A try-lock loop rather than a blocking lock, so the wait can end: while running it retries
  // every kApplyRetry without giving up, and once stopping it drops the report at stopDeadline_.
  // With the default 2000 ms deadline, a restore report still waiting for an apply two seconds
  // after Stop is dropped. Waiting on wake_ lets Stop cut a retry short.
  bool Send(const device::Report& report) override {
    std::unique_lock<std::mutex> apply(device::ApplyLock(), std::try_to_lock);
    while (!apply.owns_lock()) {
      {
        std::unique_lock<std::mutex> lock(owner_.mutex_);
        if (!owner_.deviceLoop_ && Clock::now() >= owner_.stopDeadline_) {
          log::Warning("sound lighting: an apply is writing the mouse, report 0x%02X dropped", report[1]);
          return false;
        }
        owner_.wake_.wait_for(lock, kApplyRetry);
      }
      apply.try_lock();
    }
    device::Send(owner_.runHandle_, report);  // a failed write is not retried; the loop goes on
    return true;
  }

  // Returns false early as soon as the worker stops; the duration is divided by the test speedup.
  bool Wait(std::chrono::milliseconds duration) override {
    std::unique_lock<std::mutex> lock(owner_.mutex_);
    owner_.wake_.wait_for(lock, owner_.Scaled(duration), [this] { return !owner_.deviceLoop_; });
    return owner_.deviceLoop_;
  }

  // Not interrupted by Stop: the protocol delay is always served in full, scaled only by the
  // speedup.
  void Hold(std::chrono::milliseconds duration) override {
    std::this_thread::sleep_for(owner_.Scaled(duration));
  }

  bool Stopping() const override {
    std::lock_guard<std::mutex> lock(owner_.mutex_);
    return !owner_.deviceLoop_;
  }

 private:
  SoundWave& owner_;
};

SoundWave::SoundWave(std::unique_ptr<LevelSource> source, Hooks hooks)
    : SoundWave(std::move(source), std::move(hooks), Timing{}) {}

// The speedup is clamped to at least 1 so Scaled never divides by zero or a negative number; the
// spectrum is built only when a hook wants its values.
SoundWave::SoundWave(std::unique_ptr<LevelSource> source, Hooks hooks, Timing timing)
    : source_(std::move(source)), hooks_(std::move(hooks)), timing_(timing) {
  if (timing_.speedup < 1) timing_.speedup = 1;
  if (hooks_.spectrum) spectrum_ = std::make_unique<Spectrum>();
}

SoundWave::~SoundWave() { Stop(); }

bool SoundWave::AudioAvailable() { return source_->Available(); }

// The mode is stored even while running, so a second Start switches the mode of the running
// worker. If the source cannot open, no thread starts and running_ stays false.
void SoundWave::Start(int soundMode) {
  std::lock_guard<std::mutex> life(lifecycle_);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    mode_ = soundMode;
    if (running_) return;
  }
  if (!source_->Open()) {
    log::Warning("sound lighting: no audio to follow, not started");
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = true;
    deviceLoop_ = true;
    paceTick_ = false;
  }
  // Written before the device thread starts and read only by it.
  runHandle_ = hooks_.handle ? hooks_.handle() : device::CurrentHandle();
  log::Info("sound lighting: started in sound mode %d", soundMode);
  meterThread_ = std::thread([this] { MeterLoop(); });
  pacingThread_ = std::thread([this] { PacingLoop(); });
  deviceThread_ = std::thread([this] { DeviceLoop(); });
  if (spectrum_) spectrumThread_ = std::thread([this] { SpectrumLoop(); });
}

// The deadline is set before the threads are woken, so the device thread's Send already sees it
// when its wait ends.
void SoundWave::Stop() {
  std::lock_guard<std::mutex> life(lifecycle_);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!running_) return;
    running_ = false;
    deviceLoop_ = false;
    stopDeadline_ = Clock::now() + timing_.restoreDeadline;
  }
  wake_.notify_all();
  // The device thread ends with the restore; its waits for the apply lock
  // end at the deadline, so this join is bounded.
  JoinAll();
  // The handle is released only after the join, because the device thread uses it until the
  // restore is sent.
  runHandle_.reset();
  source_->Close();
  log::Info("sound lighting: stopped");
}

void SoundWave::JoinAll() {
  for (std::thread* t : {&meterThread_, &pacingThread_, &deviceThread_, &spectrumThread_})
    if (t->joinable()) t->join();
}

void SoundWave::SetLighting(const profile::SoundLightingCopy& lighting) {
  std::lock_guard<std::mutex> lock(mutex_);
  lighting_ = lighting;
}

void SoundWave::SetLedCount(int ledCount) {
  std::lock_guard<std::mutex> lock(mutex_);
  ledCount_ = ledCount;
}

bool SoundWave::Running() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return running_;
}

int SoundWave::Band() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return band_;
}

History SoundWave::GetHistory() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return history_;
}

// For example, a 480 ms pace with speedup 4 gives 120 ms.
Clock::duration SoundWave::Scaled(std::chrono::milliseconds d) const {
  return std::chrono::duration_cast<Clock::duration>(d) / timing_.speedup;
}

// The peak is taken with mutex_ released, so the source's own locking is never nested inside
// mutex_. The predicate makes wait_until return true once stopping.
void SoundWave::MeterLoop() {
  pthread_setname_np(pthread_self(), "SoundMeter");
  const auto tick = Scaled(timing_.tick);
  auto next = Clock::now() + tick;
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    if (wake_.wait_until(lock, next, [this] { return !running_; })) break;
    lock.unlock();
    const int level = LevelFromPeak(source_->TakePeak());
    lock.lock();
    PushLevel(history_, level);
    band_ = ComputeBand(history_);
    next += tick;
    // After a stall, keep the rhythm from now instead of catching up.
    if (next < Clock::now()) next = Clock::now() + tick;
  }
}

// The first tick is raised at once; paceTick_ is a flag, not a count, so ticks the device thread
// misses collapse into one.
void SoundWave::PacingLoop() {
  pthread_setname_np(pthread_self(), "SoundPace");
  const auto pace = Scaled(timing_.pace);
  auto next = Clock::now();
  std::unique_lock<std::mutex> lock(mutex_);
  while (running_) {
    if (ModeHasSteps(mode_)) {
      paceTick_ = true;
      wake_.notify_all();
    }
    next += pace;
    if (next < Clock::now()) next = Clock::now() + pace;
    wake_.wait_until(lock, next, [this] { return !running_; });
  }
}

void SoundWave::DeviceLoop() {
  pthread_setname_np(pthread_self(), "SoundDevice");
  // The paced steps are what the eye follows; every step ends in a wait.
  platform::MakeCurrentThreadRealtime("SoundDevice");
  DeviceOutput output(*this);
  ModeSteps steps(output);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    steps.SetLighting(lighting_);
  }
  while (true) {
    int mode, band, newest;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (!deviceLoop_) break;
      if (ModeSteps::WaitsForPace(mode_)) {
        // Modes 2 and 4 step once per pace tick; any other mode has no
        // steps and just waits here until it changes or the worker stops.
        wake_.wait(lock, [this] { return !deviceLoop_ || (paceTick_ && ModeHasSteps(mode_)); });
        if (!deviceLoop_) break;
        paceTick_ = false;
      }
    }
    // Called without mutex_ held; the snapshot below takes whatever SetLighting stored last.
    if (hooks_.lightingWanted) hooks_.lightingWanted();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      steps.SetLighting(lighting_);
      steps.SetLedCount(ledCount_);
      mode = mode_;
      band = band_;
      // Index 0 of the history is the level the device step uses as the newest one.
      newest = history_[0];
    }
    steps.Step(mode, band, newest);
  }
  profile::SoundLightingCopy latest;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    latest = lighting_;
  }
  // The restore uses the lighting copy as it stands after the loop ends, not the one from the last
  // step.
  steps.Restore(latest);
}

// The history is copied under the lock and transformed without it, so the meter is not held up by
// the transform.
void SoundWave::SpectrumLoop() {
  pthread_setname_np(pthread_self(), "SoundSpectrum");
  const auto tick = Scaled(timing_.tick);
  auto next = Clock::now() + tick;
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    if (wake_.wait_until(lock, next, [this] { return !running_; })) break;
    const History history = history_;
    lock.unlock();
    hooks_.spectrum(spectrum_->Compute(history));
    lock.lock();
    next += tick;
    if (next < Clock::now()) next = Clock::now() + tick;
  }
}

}  // namespace pelmora::sound
