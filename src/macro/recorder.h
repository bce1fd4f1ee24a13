#pragma once
// Recording keyboard input into the open macro. The capture backend hands
// every key press and release over as (scan code, message); the recorder
// turns them into key events with the measured gap to the next event as
// delay, and stores them into the macro when recording stops. All of it
// runs on the UI thread.

#include <array>
#include <cstdint>
#include <string>

#include "macro/macro_library.h"

namespace pelmora::macro {

// Keyboard messages as the capture posts them.
inline constexpr uint32_t kWmKeyDown = 256;
inline constexpr uint32_t kWmKeyUp = 257;
inline constexpr uint32_t kWmSysKeyDown = 260;
inline constexpr uint32_t kWmSysKeyUp = 261;

inline constexpr int kHeldKeySlots = 9;
inline constexpr uint16_t kMaxGapMs = 10000;
inline constexpr uint16_t kLastEventDelayMs = 20;
inline constexpr uint32_t kDayMs = 86400000;

// RecordKey's answers besides a key name.
inline constexpr const char* kRecordIgnored = "Error";
inline constexpr const char* kRecordFull = "Over";

// Times of day for recorded keys from the timestamps their key events carry
// (milliseconds on the input system's clock, which may wrap at 32 bits), so
// the gaps are those of the keys as typed, not of when a busy window got to
// them. An event without a timestamp takes the clock's time.
class KeyEventTimes {
 public:
  // Called at the start of each recording: the next stamp sets the anchor.
  void Reset() { anchored_ = false; }
  uint32_t TimeOfDayMs(uint64_t eventMs);

 private:
  bool anchored_ = false;
  uint32_t anchorEventMs_ = 0;
  uint32_t anchorTimeOfDayMs_ = 0;
};

class Recorder {
 public:
  explicit Recorder(MacroLibrary& library) : library_(library) {}

  // Opens the macro and starts from slot 0 with no keys held. False when
  // the macro does not exist.
  bool StartRecording(int group, int macro);
  // reason 1: the user stopped; 0: the program did (limit, device removal).
  // Stores the recording into the macro; false when not recording or the
  // library could not be written.
  bool StopRecording(int reason);

  // The key name when an event was recorded, kRecordIgnored for input that
  // is not recorded, kRecordFull at the 200-event limit.
  std::string RecordKey(uint32_t scan, uint32_t message);
  // The same with the time of day given (milliseconds since midnight, UTC).
  std::string RecordKey(uint32_t scan, uint32_t message, uint32_t timeOfDayMs);

  bool recording() const { return recording_; }
  int length() const { return length_; }
  int heldKeys() const { return heldCount_; }
  int lastStopReason() const { return lastStopReason_; }

  static uint32_t TimeOfDayMs();

 private:
  MacroLibrary& library_;
  bool recording_ = false;
  int group_ = -1;
  int macro_ = -1;
  int length_ = 0;
  std::array<uint32_t, kHeldKeySlots> held_{};
  int heldCount_ = 0;
  // Kept from one recording to the next.
  uint32_t lastScan_ = 0;
  uint32_t lastMessage_ = 0;
  uint32_t lastTime_ = 0;
  int lastStopReason_ = -1;
};

}  // namespace pelmora::macro
