/*
 * Turns the listener's button and device events into playback flags and wakes the player. Each
 * change is made under wakeMutex_ and the notify follows it, so a player blocked in WaitFor sees
 * either the old flags or the new ones. The record sits behind its own mutex.
 */
#include "macro/play_flags.h"

namespace pelmora::macro {

void PlaybackState::TriggerPressed(const MacroRecord& record) {
  SetRecord(record);
  PressFlags(record.rptType);
}

void PlaybackState::TriggerPressedSameRecord() { PressFlags(RecordMode()); }

void PlaybackState::PressFlags(uint8_t mode) {
  {
    // Under the wake lock, so a waiting player cannot miss the change.
    std::lock_guard lock(wakeMutex_);
    // In counted and hold-to-repeat modes, a press while a run plays asks that run to stop and
    // restart, so playback starts over instead of queuing.
    if (mode == kCycleTimes || mode == kCycleUntilRelease) {
      flags.TriggerHeld = 1;
      flags.ToggleOn = 0;
      if (flags.Playing.load() == 1) {
        flags.StopRequest = 1;
        flags.RestartRequest = 1;
      }
      flags.StartRequest = 1;
      ++startRequests_;
    } else if (mode == kClickUntilRelease) {
      flags.ClickReleaseOn = 0;
    } else {
      // Any other mode toggles. The first click starts a run, and the next clears ToggleOn, which
      // ends the run through PassStopped.
      flags.ToggleOn = flags.ToggleOn.load() ? 0 : 1;
      flags.StartRequest = 1;
      if (flags.ToggleOn.load() == 1) ++startRequests_;  // the click that stops asks for no new run
    }
  }
  wakeCv_.notify_all();
}

void PlaybackState::TriggerReleased() {
  const uint8_t mode = RecordMode();
  {
    std::lock_guard lock(wakeMutex_);
    if (mode == kCycleTimes || mode == kCycleUntilRelease) {
      flags.TriggerHeld = 0;
      flags.ToggleOn = 0;
    } else if (mode == kClickUntilRelease) {
      // The press cleared this flag, so a release normally sets it to 1 and starts a run that
      // lasts until the next press clears it.
      flags.ClickReleaseOn = flags.ClickReleaseOn.load() ? 0 : 1;
      flags.StartRequest = 1;
      ++startRequests_;
    }
  }
  wakeCv_.notify_all();
}

void PlaybackState::DeviceGone() {
  {
    std::lock_guard lock(wakeMutex_);
    flags.StopRequest = 1;
    flags.StartRequest = 0;
    flags.RestartRequest = 0;
    flags.TriggerHeld = 0;
    flags.ToggleOn = 0;
    flags.ClickReleaseOn = 0;
  }
  wakeCv_.notify_all();
}

void PlaybackState::DeviceRemoved() {
  {
    std::lock_guard lock(wakeMutex_);
    // A stop the listener asked for stays: the run must end.
    flags.RestartRequest = 0;
    flags.TriggerHeld = 0;
    flags.ToggleOn = 0;
    flags.ClickReleaseOn = 0;
  }
  wakeCv_.notify_all();
}

void PlaybackState::EmptyReportStop() {
  {
    std::lock_guard lock(wakeMutex_);
    flags.StartRequest = 0;
    flags.StopRequest = 1;
    flags.RestartRequest = 0;
  }
  wakeCv_.notify_all();
}

MacroRecord PlaybackState::Record() const {
  std::lock_guard lock(recordMutex_);
  return record_;
}

uint8_t PlaybackState::RecordMode() const {
  std::lock_guard lock(recordMutex_);
  return record_.rptType;
}

void PlaybackState::SetRecord(const MacroRecord& record) {
  std::lock_guard lock(recordMutex_);
  record_ = record;
}

void PlaybackState::Notify() {
  { std::lock_guard lock(wakeMutex_); }
  wakeCv_.notify_all();
}

}  // namespace pelmora::macro
