#pragma once
// A keyboard event node that exists only for this test process: umockdev
// puts /dev/input/event0 in place (a pty stands in for the node, so poll()
// is honest), and every ioctl and read on it is answered here: the key bits
// of a keyboard, the keys held, the grab and the clock choice, and the input
// events the test types. Needs libumockdev-preload.so loaded (see
// tests/hidraw/umockdev_main.cpp).

#include <linux/input.h>
#include <umockdev.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace pelmora::testing {

class FakeKeyboard {
 public:
  static constexpr const char* kNode = "/dev/input/event0";

  FakeKeyboard();
  ~FakeKeyboard();
  FakeKeyboard(const FakeKeyboard&) = delete;
  FakeKeyboard& operator=(const FakeKeyboard&) = delete;

  // Key presses and releases (evdev codes) with their time stamps in ms,
  // each followed by a report, as a keyboard sends them.
  struct Key {
    uint16_t code;
    int value;  // 1 press, 0 release, 2 auto-repeat
    uint64_t ms;
  };
  void Type(const std::vector<Key>& keys);

  // Whether a reader holds the grab now, and the grab calls seen (1, 0, ...).
  bool grabbed() const;
  std::vector<int> grabCalls() const;
  // Waits until grabbed() is `held`; false after `limit`.
  bool WaitGrabbed(bool held, std::chrono::milliseconds limit) const;

 private:
  static gboolean OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self);
  static gboolean OnRead(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self);
  void HandleIoctl(UMockdevIoctlClient* client);
  void ServeLocked(UMockdevIoctlClient* client);
  void DrainSignalLocked();

  UMockdevTestbed* testbed_ = nullptr;
  UMockdevIoctlBase* handler_ = nullptr;
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  int master_ = -1;
  int slave_ = -1;
  bool signalled_ = false;
  std::deque<input_event> queue_;
  std::vector<int> grabCalls_;
};

}  // namespace pelmora::testing
