#pragma once
// System-wide key capture for macro recording and key-combination capture:
// every keyboard under /dev/input is opened and grabbed (EVIOCGRAB), so no
// other program sees the keys while the capture runs, and each key event is
// handed on as a set-1 scan code. Keys typed into the program's own window
// come through the toolkit instead; this is the path for the rest of the
// desktop.
//
// A grabbed keyboard types into nothing else, so the capture guards against
// an owner that stops answering: unless Alive() is called within the
// watchdog's limit, the reader releases every grab by itself.

#include <atomic>
#include <chrono>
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
  uint64_t timeMs = 0;  // when the kernel saw it (monotonic where it allows), in ms
};

class KeyCapture {
 public:
  // Runs on the capture thread.
  using Handler = std::function<void(const KeyEvent&)>;

  static constexpr std::chrono::milliseconds kNoWatchdog{0};

  explicit KeyCapture(std::string inputDir = "/dev/input");
  ~KeyCapture();
  KeyCapture(const KeyCapture&) = delete;
  KeyCapture& operator=(const KeyCapture&) = delete;

  // True when some keyboard event node under inputDir may be opened for
  // reading (nothing is grabbed).
  static bool KeyboardReadable(const std::string& inputDir = "/dev/input");

  // Opens and grabs every keyboard event node and starts reading. False
  // (with a log line) when no keyboard could be opened and grabbed. With a
  // watchdog, the grabs are released once Alive() has not been called for
  // that long.
  bool Start(Handler handler, std::chrono::milliseconds watchdog = kNoWatchdog);
  // The owner still answers: restarts the watchdog's count.
  void Alive();
  // The watchdog released the grabs (the capture reads nothing more).
  bool releasedByWatchdog() const { return watchdogFired_; }
  // Reads input events from already open descriptors (taken over, closed
  // by Stop); nothing is grabbed. For sources other than device nodes.
  bool StartOnDescriptors(std::vector<int> fds, Handler handler);
  // Releases the grabs, closes the nodes and joins the reader. Idempotent.
  void Stop();

  bool running() const { return thread_.joinable(); }
  int grabbed() const { return grabbed_; }

 private:
  bool Begin(std::vector<int> fds, std::vector<bool> grabbed, Handler handler, std::chrono::milliseconds watchdog);
  void ReadLoop();
  void ReleaseAll();
  int64_t SinceAliveMs() const;

  std::string inputDir_;
  Handler handler_;
  std::vector<int> fds_;
  std::vector<bool> grabbedFds_;
  std::atomic<int> grabbed_{0};
  std::chrono::milliseconds watchdog_ = kNoWatchdog;
  std::atomic<int64_t> aliveAt_{0};  // steady clock, ms
  std::atomic<bool> watchdogFired_{false};
  int stopFd_ = -1;  // eventfd that wakes the reader for Stop
  std::thread thread_;
};

}  // namespace pelmora::platform
