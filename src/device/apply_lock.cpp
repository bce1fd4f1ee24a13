/*
 * One function-local static mutex, created on first use, shared by every caller.
 */
#include "device/apply_lock.h"

namespace pelmora::device {

std::mutex& ApplyLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace pelmora::device
