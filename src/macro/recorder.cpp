#include "macro/recorder.h"

#include <algorithm>
#include <chrono>

#include "macro/mac_vk_and_text.h"

namespace pelmora::macro {

bool Recorder::StartRecording(int group, int macro) {
  if (!library_.OpenMacro(group, macro)) return false;
  group_ = group;
  macro_ = macro;
  length_ = 0;
  heldCount_ = 0;
  // A first key equal to the last one of the previous recording is a new key.
  lastScan_ = lastMessage_ = 0;
  library_.ResetEventCounters();
  recording_ = true;
  return true;
}

uint32_t Recorder::TimeOfDayMs() {
  using namespace std::chrono;
  auto now = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  return static_cast<uint32_t>(now % kDayMs);
}

uint32_t KeyEventTimes::TimeOfDayMs(uint64_t eventMs) {
  if (eventMs == 0) return Recorder::TimeOfDayMs();
  const auto stamp = static_cast<uint32_t>(eventMs);
  if (!anchored_) {
    anchored_ = true;
    anchorEventMs_ = stamp;
    anchorTimeOfDayMs_ = Recorder::TimeOfDayMs();
  }
  const uint32_t since = stamp - anchorEventMs_;  // unsigned: a wrapped stamp still counts forward
  return static_cast<uint32_t>((uint64_t{anchorTimeOfDayMs_} + since) % kDayMs);
}

std::string Recorder::RecordKey(uint32_t scan, uint32_t message) {
  return RecordKey(scan, message, TimeOfDayMs());
}

std::string Recorder::RecordKey(uint32_t scan, uint32_t message, uint32_t timeOfDayMs) {
  if (!recording_) return kRecordIgnored;
  if (scan == lastScan_ && message == lastMessage_) return kRecordIgnored;  // auto-repeat
  if (length_ >= kMaxRecorded) return kRecordFull;
  const bool down = message == kWmKeyDown || message == kWmSysKeyDown;
  const bool up = message == kWmKeyUp || message == kWmSysKeyUp;
  if (!down && !up) return kRecordIgnored;

  auto heldEnd = held_.begin() + heldCount_;
  auto found = std::find(held_.begin(), heldEnd, scan);
  if (down) {
    // A key already held is repeating; a tenth key has no slot and is not
    // recorded (its release is then dropped too, so the macro stays balanced).
    if (found != heldEnd || heldCount_ == kHeldKeySlots) return kRecordIgnored;
    held_[heldCount_++] = scan;
  } else {
    if (found == heldEnd) return kRecordIgnored;  // pressed before recording began
    std::copy(found + 1, heldEnd, found);
    --heldCount_;
  }

  MacroRecord& r = library_.working();
  const int slot = length_;
  r.SetEvent(slot, MacroEvent{down ? kStatePress : kStateRelease, MacVkAndText::ScanToHid(scan), 0, 0,
                              kLastEventDelayMs});
  int64_t gap = static_cast<int64_t>(timeOfDayMs % kDayMs) - lastTime_;
  if (gap < 0) gap += kDayMs;
  gap = std::min<int64_t>(gap, kMaxGapMs);
  lastTime_ = timeOfDayMs % kDayMs;
  if (slot > 0) r.macDly[slot - 1] = static_cast<uint16_t>(gap);

  lastScan_ = scan;
  lastMessage_ = message;
  ++length_;
  return MacVkAndText::KeyName(scan);
}

bool Recorder::StopRecording(int reason) {
  if (!recording_) return false;
  recording_ = false;
  lastStopReason_ = reason;
  if (length_ == 0) {
    // Nothing typed: the macro keeps its events and its cycle.
    library_.OpenMacro(group_, macro_);
    return true;
  }
  MacroRecord& r = library_.working();
  // Keys still held get their release, so the mouse never keeps a key down.
  for (int h = heldCount_ - 1; h >= 0 && length_ < kMaxEvents; --h) {
    r.SetEvent(length_, MacroEvent{kStateRelease, MacVkAndText::ScanToHid(held_[h]), 0, 0, kLastEventDelayMs});
    ++length_;
  }
  heldCount_ = 0;
  r.num = static_cast<uint16_t>(length_);
  r.numXY = r.numWhl = r.numCpi = r.numMedia = 0;
  r.numLed = r.num251 = 0;
  r.macRpt = 1;
  return library_.StoreWorkingRecord(group_, macro_);
}

}  // namespace pelmora::macro
