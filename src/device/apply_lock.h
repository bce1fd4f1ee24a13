#pragma once
// The process-wide apply lock: one configuration write to a mouse at a time,
// so the staged bytes of two writers never mix in the device.

#include <mutex>

namespace pelmora::device {

std::mutex& ApplyLock();

}  // namespace pelmora::device
