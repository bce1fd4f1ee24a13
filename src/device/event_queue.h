#pragma once
// The queue between the device event listeners (producers) and MacroSendThd
// (the consumer). Pop blocks until an entry arrives; nothing polls.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#include "hid/bus.h"

namespace pelmora::device {

struct DeviceEvent {
  enum Kind { kButton = 1, kProfile = 2, kLedMode = 4 };
  int row = -1;
  int kind = 0;
  int code = 0;           // byte 1 of the report
  int value = 0;          // the state byte (kind 1)
  hid::HandlePtr handle;  // the row's configuration handle (kinds 2 and 4)
  bool isMouse = true;
};

class EventQueue {
 public:
  void Push(DeviceEvent event);
  // The oldest entry; nullopt once `stop` is set (checked on every wake).
  std::optional<DeviceEvent> Pop(const std::atomic<bool>& stop);
  // Wakes a blocked Pop so it can look at its stop flag.
  void WakeAll();
  size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<DeviceEvent> entries_;
};

}  // namespace pelmora::device
