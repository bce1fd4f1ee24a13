#pragma once
// The device event listener ("DEVResponse"): reads input report 6 of the
// selected mouse's event collection, starts, stops and repeats software
// macros through the playback flags, locks the session, and forwards DPI,
// profile, lighting and media events to the main window directly or through
// the event queue. One listener per selection; a newer one takes over
// through DevResponseThreadIds.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "device/capability.h"
#include "device/event_queue.h"
#include "device/event_sink.h"
#include "device/slot_map.h"
#include "hid/bus.h"
#include "macro/macro_record.h"
#include "macro/play_flags.h"

namespace pelmora::device {

// The ids of the listeners started so far, oldest first. Only the newest
// listens; the others leave at their next wake-up.
class DevResponseThreadIds {
 public:
  uint64_t Register();
  bool Superseded(uint64_t id) const;
  void Remove(uint64_t id);
  size_t size() const;
  // Blocks until `id` is superseded or the timeout passes; true if superseded.
  bool WaitSuperseded(uint64_t id, std::chrono::milliseconds timeout) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  std::deque<uint64_t> ids_;
  uint64_t next_ = 1;
};

// What a page button is bound to in the current profile.
struct ButtonAssignment {
  int keyValue = 0;
  int LeftValEn = 0;
};

// The main window's view of the profile and macro lists, for the listener
// thread (implementations must be safe to call from it).
class ButtonBindings {
 public:
  virtual ~ButtonBindings() = default;
  virtual std::optional<ButtonAssignment> Assignment(int row, int button) = 0;
  // The record a macro-bound button plays: 50 a library macro, 150 and up
  // the program's own lists, 40-49 the built-in list entry keyValue - 40,
  // 100 the button's key combination. Nullopt when it cannot be found.
  virtual std::optional<macro::MacroRecord> Record(int row, int button, const ButtonAssignment& a) = 0;
};

// The selected row as the listener needs it.
struct ListenTarget {
  int row = -1;
  int devType = 1;  // 1 = mouse
  int isStore = 4;
  std::string deviceFolder;  // "./res/DodazAzev/" + DevFolder
  // The model's capability as each report reads it; null: the capability
  // file of deviceFolder.
  std::function<DeviceFeature()> capability;
  hid::HandlePtr hDevRd;     // event collection
  hid::HandlePtr hDevWr;     // configuration collection
  size_t inputReportLength = 8;
  std::function<bool()> exists;  // the row's Exist; null: while reads succeed
};

struct EventContext {
  EventSink* sink = nullptr;
  EventQueue* queue = nullptr;
  SlotMap* slotMap = nullptr;
  macro::PlaybackState* playback = nullptr;
  ButtonBindings* bindings = nullptr;
  DevResponseThreadIds* threadIds = nullptr;
};

// Input report 6 of the event collection: [6, function code, state].
inline constexpr uint8_t kInputReportId = 6;
inline constexpr uint8_t kReleasedBit = 0x80;  // of the state byte
inline constexpr int kCodeBase = 240;          // codes above it name a device key slot

// Puts an event of the target's row on the event queue.
void QueueDeviceEvent(const EventContext& ctx, const ListenTarget& target, int kind, int code, int value);

class DevResponse {
 public:
  // How often a listener with nothing to read looks whether it was
  // superseded or its row disappeared.
  static constexpr std::chrono::milliseconds kIdleCheck{250};

  DevResponse(EventContext context, ListenTarget target);
  ~DevResponse();  // stops and joins
  DevResponse(const DevResponse&) = delete;
  DevResponse& operator=(const DevResponse&) = delete;

  // Registers with the thread ids (so older listeners retire) and starts.
  void Start();
  void Join();
  // Asks the listener to end (at its next wake-up, within kIdleCheck) and
  // joins it; for shutdown. Flags are left as they are.
  void Stop();
  bool finished() const { return finished_.load(); }
  // Why the listener ended.
  enum class End { kRunning, kSuperseded, kDeviceGone, kStopped };
  End end() const { return end_.load(); }

  // One report, as the loop handles it (exposed for the loop's tests).
  void Dispatch(const uint8_t* report, size_t length);

 private:
  void Loop();

  EventContext ctx_;
  ListenTarget target_;
  uint64_t id_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<bool> finished_{false};
  std::atomic<End> end_{End::kRunning};
  std::thread thread_;
};

}  // namespace pelmora::device
