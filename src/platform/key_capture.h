#pragma once
// System-wide key capture for macro recording and key-combination capture:
// every keyboard under /dev/input is opened and grabbed (EVIOCGRAB), so no
// other program sees the keys while the capture runs, and each key event is
// handed on as a set-1 scan code. Keys typed into the program's own window
// come through the toolkit instead; this is the path for the rest of the
// desktop.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pelmora::platform {

struct KeyEvent {
  uint32_t scan = 0;    // set-1 make code, 0xE000 | code for extended keys
  bool down = false;    // press (or auto-repeat) / release
  bool repeat = false;  // auto-repeat of a held key
};

class KeyCapture {
 public:
  // Runs on the capture thread.
  using Handler = std::function<void(const KeyEvent&)>;

  explicit KeyCapture(std::string inputDir = "/dev/input");
  ~KeyCapture();
  KeyCapture(const KeyCapture&) = delete;
  KeyCapture& operator=(const KeyCapture&) = delete;

  // Opens and grabs every keyboard event node and starts reading. False
  // (with a log line) when no keyboard could be opened and grabbed.
  bool Start(Handler handler);
  // Reads input events from already open descriptors (taken over, closed
  // by Stop); nothing is grabbed. For sources other than device nodes.
  bool StartOnDescriptors(std::vector<int> fds, Handler handler);
  // Releases the grabs, closes the nodes and joins the reader. Idempotent.
  void Stop();

  bool running() const { return thread_.joinable(); }
  int grabbed() const { return grabbed_; }

 private:
  void ReadLoop();

  std::string inputDir_;
  Handler handler_;
  std::vector<int> fds_;
  std::vector<bool> grabbedFds_;
  int grabbed_ = 0;
  int stopFd_ = -1;  // eventfd that wakes the reader for Stop
  std::thread thread_;
};

}  // namespace pelmora::platform
