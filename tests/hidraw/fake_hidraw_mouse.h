#pragma once
// A hidraw mouse that exists only for this test process: umockdev provides
// the sysfs tree, udev's view of it and the uevents; a pty stands in for
// /dev/hidraw0; every ioctl and read on the node is answered by the emulated
// firmware. Needs libumockdev-preload.so loaded (see umockdev_main.cpp).
//
//   usb1                        usb_device (idVendor, idProduct, product)
//   └ 1-1:1.0                   usb_interface (bInterfaceNumber 00)
//     └ 0003:30FA:1441.0001     hid (HID_ID, HID_NAME, report_descriptor)
//       └ hidraw0               hidraw (DEVNAME=/dev/hidraw0, dev = the pty)
//
// The pty carries no data. It only makes poll() on the node honest: one
// byte waits on it while the firmware has input queued. Unplugging closes
// its master, so poll() on open handles reports POLLHUP, as on a real
// unplugged node; ioctls then fail with ENODEV and reads with EIO.

#include <umockdev.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/emulated_mouse.h"

namespace pelmora::testing {

class FakeHidrawMouse {
 public:
  static constexpr const char* kNode = "/dev/hidraw0";

  // Creates the testbed; the mouse is not plugged in yet.
  explicit FakeHidrawMouse(sim::EmulatedMouse& firmware, std::vector<uint8_t> reportDescriptor);
  ~FakeHidrawMouse();
  FakeHidrawMouse(const FakeHidrawMouse&) = delete;
  FakeHidrawMouse& operator=(const FakeHidrawMouse&) = delete;

  // Builds the device tree and the node, then sends the "add" uevent.
  void Plug();
  // The firmware goes away, open handles fail, the "remove" uevent goes out
  // and the tree is removed. The firmware cannot come back.
  void Unplug();

  // Sets the permission bits of the node (the testbed's folders stay open
  // to everyone, so the node alone decides).
  void SetNodeMode(unsigned mode);

 private:
  static gboolean OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self);
  static gboolean OnRead(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self);
  static gboolean OnWrite(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self);
  void HandleIoctl(UMockdevIoctlClient* client);
  void Kick();
  void ServeReads();
  void RaiseSignalLocked();
  void DrainSignalLocked();

  sim::EmulatedMouse& firmware_;
  const std::vector<uint8_t> descriptor_;
  UMockdevTestbed* testbed_ = nullptr;
  UMockdevIoctlBase* handler_ = nullptr;
  std::vector<std::string> syspaths_;  // usb device, interface, hid, hidraw

  mutable std::mutex mutex_;
  std::condition_variable cv_;
  int master_ = -1;  // pty master; closed on unplug
  int slave_ = -1;   // our own end of the pty slave, to drain the signal byte
  bool signalled_ = false;
  bool unplugged_ = false;
  bool kicked_ = false;
  bool stop_ = false;
  std::deque<UMockdevIoctlClient*> pendingReads_;  // referenced
  std::thread reader_;                             // serves pending reads from the firmware's queue
};

}  // namespace pelmora::testing
