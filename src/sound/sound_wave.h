#pragma once
// Sound-reactive lighting: follows the loudness of what the computer plays
// and drives the selected mouse's lighting in sound mode 2, 3 or 4.
//
// Four owned threads run while it is started: the meter (one peak every
// 100 ms into the history, then the band), the pacing tick (every 480 ms),
// the device thread (mode steps, and the restore of the profile's lighting
// as it leaves) and the spectrum (54 values every 100 ms for the view).
// Every wait is on one condition variable, so Stop wakes them at once.
//
// The device thread never waits for the UI thread: it only posts its
// request for fresh lighting (message 2062) and reads the latest copy that
// SetLighting left. Its reports take the apply lock, so they never cut into
// a configuration write; while an apply runs the steps pause.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "hid/bus.h"
#include "profile/sound_wave.h"
#include "sound/band.h"
#include "sound/level_source.h"
#include "sound/spectrum.h"

namespace pelmora::sound {

class SoundWave final : public profile::SoundWave {
 public:
  struct Hooks {
    // Where the reports go, asked once at each start (empty: the current
    // device handle then), so a run and its restore stay with one mouse even
    // when another is selected meanwhile.
    std::function<hid::HandlePtr()> handle;
    // Called by the device thread before each step (posts message 2062).
    std::function<void()> lightingWanted;
    // The spectrum view's values, from the spectrum thread. Empty: no
    // spectrum is computed.
    std::function<void(const SpectrumValues&)> spectrum;
  };
  struct Timing {
    std::chrono::milliseconds tick{100};
    std::chrono::milliseconds pace{480};
    // How long Stop lets the restore wait for an apply under way.
    std::chrono::milliseconds restoreDeadline{2000};
    // Divides every wait; tests only.
    int speedup = 1;
  };

  SoundWave(std::unique_ptr<LevelSource> source, Hooks hooks);
  SoundWave(std::unique_ptr<LevelSource> source, Hooks hooks, Timing timing);
  ~SoundWave() override;

  bool AudioAvailable() override;
  void Start(int soundMode) override;
  // Stops every thread; the device thread sends the restore as it leaves.
  // Returns once it is sent, or once the restore deadline has passed.
  void Stop() override;
  void SetLighting(const profile::SoundLightingCopy& lighting) override;
  // LED_NUM of the selected mouse.
  void SetLedCount(int ledCount);

  bool Running() const override;
  int Band() const;
  History GetHistory() const;

 private:
  class DeviceOutput;

  void MeterLoop();
  void PacingLoop();
  void DeviceLoop();
  void SpectrumLoop();
  std::chrono::steady_clock::duration Scaled(std::chrono::milliseconds d) const;
  void JoinAll();

  std::unique_ptr<LevelSource> source_;
  Hooks hooks_;
  Timing timing_;

  std::mutex lifecycle_;  // Start and Stop, one at a time
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool running_ = false;
  bool deviceLoop_ = false;
  bool paceTick_ = false;
  std::chrono::steady_clock::time_point stopDeadline_;
  int mode_ = 2;
  int ledCount_ = 0;
  int band_ = 0;
  History history_{};
  profile::SoundLightingCopy lighting_;
  hid::HandlePtr runHandle_;  // the mouse of this run

  std::unique_ptr<Spectrum> spectrum_;  // its FFTW plans are made once
  std::thread meterThread_, pacingThread_, deviceThread_, spectrumThread_;
};

}  // namespace pelmora::sound
