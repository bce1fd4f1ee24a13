/*
 * Hears hidraw nodes come and go on a thread of its own. Start creates the udev context, a monitor
 * filtered to the hidraw subsystem and an eventfd, and only then starts the thread. Run polls the
 * monitor socket and the eventfd, passes each received device and its action to the handler, then
 * releases the device. The destructor stops the thread through the eventfd before it frees
 * anything the thread uses.
 */
#include "hid/hidraw_monitor.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "log/log.h"

namespace pelmora::hid {

std::unique_ptr<HidrawMonitor> HidrawMonitor::Start(Handler handler) {
  std::unique_ptr<HidrawMonitor> m(new HidrawMonitor());
  m->handler_ = std::move(handler);
  m->udev_ = udev_new();
  // On any early return the unique_ptr destroys m; no thread was started, so the destructor only
  // releases what already exists.
  if (!m->udev_) {
    log::Error("udev monitor: no udev context");
    return nullptr;
  }
  // "udev" rather than "kernel": the event comes after udev set up the node
  // and its permissions, so the node can be opened at once.
  m->monitor_ = udev_monitor_new_from_netlink(m->udev_, "udev");
  if (!m->monitor_ || udev_monitor_filter_add_match_subsystem_devtype(m->monitor_, "hidraw", nullptr) < 0 ||
      udev_monitor_enable_receiving(m->monitor_) < 0) {
    log::Error("udev monitor: cannot listen for hidraw events");
    return nullptr;
  }
  m->stopFd_ = eventfd(0, EFD_CLOEXEC);
  if (m->stopFd_ < 0) {
    log::SystemError(errno, "udev monitor: eventfd");
    return nullptr;
  }
  // The raw pointer stays valid for the whole life of the thread, because the destructor joins the
  // thread before any member is released.
  m->thread_ = std::thread([raw = m.get()] { raw->Run(); });
  return m;
}

HidrawMonitor::~HidrawMonitor() {
  if (thread_.joinable()) {
    const uint64_t one = 1;
    // Adding 1 to the eventfd makes it readable, which wakes poll in Run.
    if (write(stopFd_, &one, sizeof one) != sizeof one) log::SystemError(errno, "udev monitor: stop");
    thread_.join();
  }
  if (stopFd_ >= 0) close(stopFd_);
  if (monitor_) udev_monitor_unref(monitor_);
  if (udev_) udev_unref(udev_);
}

void HidrawMonitor::Run() {
  pollfd fds[2] = {{udev_monitor_get_fd(monitor_), POLLIN, 0}, {stopFd_, POLLIN, 0}};
  for (;;) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      log::SystemError(errno, "udev monitor: poll");
      return;
    }
    // A stop request ends the loop even while uevents still wait on the monitor socket.
    if (fds[1].revents) return;
    if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
      log::Error("udev monitor: socket closed");
      return;
    }
    if (!(fds[0].revents & POLLIN)) continue;
    udev_device* device = udev_monitor_receive_device(monitor_);
    if (!device) continue;  // nothing usable in this message
    const char* action = udev_device_get_action(device);
    // A uevent with no action reaches the handler as an empty string. The device is unreferenced
    // right after the call, so the handler must not keep it.
    handler_(action ? action : "", device);
    udev_device_unref(device);
  }
}

}  // namespace pelmora::hid
