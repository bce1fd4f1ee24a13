#pragma once
// The process-wide current device handle: the configuration handle of the
// selected device, through which single commands and lighting reports are
// sent. Written on the main thread (selection, discovery of non-mouse
// devices), read from any thread. Null is the invalid handle.

#include "device/hid/bus.h"

namespace pelmora::device {

hid::HandlePtr CurrentDeviceHandle();
void SetCurrentDeviceHandle(hid::HandlePtr handle);

}  // namespace pelmora::device
