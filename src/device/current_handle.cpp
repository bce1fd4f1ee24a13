/*
 * Keeps the process-wide device handle in one function-local atomic slot, built on first use, so
 * every load and store goes through the same object.
 */
#include "device/current_handle.h"

#include <atomic>

namespace pelmora::device {

namespace {
std::atomic<hid::HandlePtr>& Slot() {
  static std::atomic<hid::HandlePtr> slot;
  return slot;
}
}  // namespace

hid::HandlePtr CurrentDeviceHandle() { return Slot().load(); }
void SetCurrentDeviceHandle(hid::HandlePtr handle) { Slot().store(std::move(handle)); }

}  // namespace pelmora::device
