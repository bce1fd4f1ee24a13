/*
 * A mutex-guarded deque with a condition variable: Push appends and wakes one waiter, and Pop
 * blocks until an entry arrives or `stop` is set.
 */
#include "device/event_queue.h"

namespace pelmora::device {

void EventQueue::Push(DeviceEvent event) {
  {
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(event));
  }
  cv_.notify_one();
}

std::optional<DeviceEvent> EventQueue::Pop(const std::atomic<bool>& stop) {
  std::unique_lock lock(mutex_);
  cv_.wait(lock, [&] { return stop.load() || !entries_.empty(); });
  // Stop wins over waiting entries, so anything still queued stays unread.
  if (stop.load()) return std::nullopt;
  DeviceEvent event = std::move(entries_.front());
  entries_.pop_front();
  return event;
}

void EventQueue::WakeAll() {
  { std::lock_guard lock(mutex_); }
  cv_.notify_all();
}

size_t EventQueue::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace pelmora::device
