#pragma once
// Hears hidraw nodes come and go through libudev's monitor (internal to the
// hidraw backend). One thread blocks in poll() on the monitor socket and on
// an eventfd that stops it; nothing wakes up while nothing happens.

#include <libudev.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace pelmora::hid {

class HidrawMonitor {
 public:
  // Called on the monitor thread with the uevent's action ("add",
  // "remove", ...) and its device.
  using Handler = std::function<void(const std::string& action, udev_device* device)>;

  // Listening starts before this returns, so no uevent after it is missed.
  // Null (and a log line) when the monitor cannot be set up.
  static std::unique_ptr<HidrawMonitor> Start(Handler handler);
  // Stops and joins the thread. Must not run on the monitor thread.
  ~HidrawMonitor();
  HidrawMonitor(const HidrawMonitor&) = delete;
  HidrawMonitor& operator=(const HidrawMonitor&) = delete;

  bool OnMonitorThread() const { return std::this_thread::get_id() == thread_.get_id(); }

 private:
  HidrawMonitor() = default;
  void Run();

  Handler handler_;
  udev* udev_ = nullptr;
  udev_monitor* monitor_ = nullptr;
  int stopFd_ = -1;
  std::thread thread_;
};

}  // namespace pelmora::hid
