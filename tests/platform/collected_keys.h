#pragma once
// Key events a capture hands over on its reader thread, gathered for a test
// to wait on with a deadline.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/key_capture.h"

namespace pelmora::platform {

struct Collected {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<KeyEvent> events;
  void Add(const KeyEvent& e) {
    {
      std::lock_guard lock(mutex);
      events.push_back(e);
    }
    cv.notify_all();
  }
  bool WaitCount(size_t n) {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, std::chrono::seconds(10), [&] { return events.size() >= n; });
  }
};

}  // namespace pelmora::platform
