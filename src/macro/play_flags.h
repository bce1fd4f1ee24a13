#pragma once
// The shared state between the device event listener and the software macro
// player: the playback flags, the record to play, and the wake-up that lets
// the player sleep until a flag changes. Flags are single atomic words; the
// toggles are flipped only by the listener. The record is replaced under a
// lock and the player takes a copy for each pass, so a replacement never
// tears a pass.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "macro/macro_record.h"

namespace pelmora::macro {

struct MacroPlayFlags {
  std::atomic<int32_t> StartRequest{0};
  std::atomic<int32_t> StopRequest{0};
  std::atomic<int32_t> RestartRequest{0};
  std::atomic<int32_t> Playing{0};
  std::atomic<int32_t> TriggerHeld{0};
  std::atomic<int32_t> ToggleOn{0};
  std::atomic<int32_t> ClickReleaseOn{0};
};

class PlaybackState {
 public:
  MacroPlayFlags flags;

  // Listener contract, by the record's cycle mode. A press first replaces
  // the record, then sets the press flags.
  void TriggerPressed(const MacroRecord& record);
  // The press flags for the record already in place (a button whose record
  // could not be replaced keeps playing the previous one).
  void TriggerPressedSameRecord();
  void TriggerReleased();
  // The device of the listener disappeared: stop, everything else 0.
  void DeviceGone();
  // The system reported the removal of the current device (UI thread):
  // a pending stop stays, the other control flags go to 0.
  void DeviceRemoved();
  // An older-family empty report in mode 2: the held run stops.
  void EmptyReportStop();

  MacroRecord Record() const;
  uint8_t RecordMode() const;
  void SetRecord(const MacroRecord& record);

  // Wakes whoever waits in WaitFor (call after changing flags directly).
  void Notify();
  // Blocks until pred() holds (checked under the wake lock) or `stop` is set.
  template <typename Pred>
  void WaitFor(const std::atomic<bool>& stop, Pred pred) {
    std::unique_lock lock(wakeMutex_);
    wakeCv_.wait(lock, [&] { return stop.load() || pred(); });
  }
  // Sleeps until the deadline or until `stop` is set; true when stopped.
  template <typename Clock, typename Duration>
  bool SleepUntil(const std::atomic<bool>& stop, std::chrono::time_point<Clock, Duration> deadline) {
    std::unique_lock lock(wakeMutex_);
    return wakeCv_.wait_until(lock, deadline, [&] { return stop.load(); });
  }

 private:
  void PressFlags(uint8_t mode);

  mutable std::mutex recordMutex_;
  MacroRecord record_;
  friend class SoftwareMacroPlayer;  // ends runs under the wake lock
  std::mutex wakeMutex_;
  // Counts every request that set StartRequest, so a run can tell whether
  // a new one arrived while it was ending.
  uint64_t startRequests_ = 0;
  std::condition_variable wakeCv_;
};

}  // namespace pelmora::macro
