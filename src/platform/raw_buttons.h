#pragma once
// Middle-button presses of one USB mouse model, seen whatever window has the
// pointer. On X11 they come from XInput2 raw button events (no rights
// needed); the device is matched by the USB ids in its "Device Product ID"
// property. Wayland gives no client another window's input: there Start()
// fails and says so.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace pelmora::platform {

class RawMiddleButton {
 public:
  ~RawMiddleButton();
  // onPress runs on the watcher's own thread. display: empty for DISPLAY.
  bool Start(uint16_t vid, uint16_t pid, std::function<void()> onPress, std::string& why,
             const std::string& display = {});
  void Stop();

 private:
  void Loop(void* display, int opcode);
  uint16_t vid_ = 0;
  uint16_t pid_ = 0;
  std::function<void()> onPress_;
  std::thread thread_;
  int wake_[2] = {-1, -1};
};

// Two presses closer than the double-click time make a double press; the
// count starts again after one.
class DoublePress {
 public:
  // True when this press completes a double press.
  bool Press(uint64_t nowMs, uint64_t doubleClickMs) {
    if (last_ != 0 && nowMs - last_ < doubleClickMs) {
      last_ = 0;
      return true;
    }
    last_ = nowMs == 0 ? 1 : nowMs;
    return false;
  }

 private:
  uint64_t last_ = 0;
};

}  // namespace pelmora::platform
