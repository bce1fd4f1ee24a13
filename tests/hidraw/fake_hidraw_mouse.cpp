#include "hidraw/fake_hidraw_mouse.h"

#include <fcntl.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace pelmora::testing {
namespace {

constexpr uint32_t kBusUsb = 3;

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("fake hidraw mouse: ") + what + ": " + std::strerror(errno));
}

std::string Hex4(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X", value);
  return text;
}

// Answers an ioctl whose argument points to `size` bytes: `fill` gets the
// resolved memory and returns the ioctl's result (or -errno).
template <typename Fill>
void AnswerPointer(UMockdevIoctlClient* client, size_t size, Fill fill) {
  UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
  GError* error = nullptr;
  UMockdevIoctlData* data = umockdev_ioctl_data_resolve(arg, 0, size, &error);
  if (!data) {
    g_clear_error(&error);
    umockdev_ioctl_client_complete(client, -1, EFAULT);
    return;
  }
  const long result = fill(data->data, static_cast<size_t>(data->data_len));
  if (result < 0)
    umockdev_ioctl_client_complete(client, -1, static_cast<int>(-result));
  else
    umockdev_ioctl_client_complete(client, result, 0);
  g_object_unref(data);
}

}  // namespace

FakeHidrawMouse::FakeHidrawMouse(sim::EmulatedMouse& firmware, std::vector<uint8_t> reportDescriptor)
    : firmware_(firmware), descriptor_(std::move(reportDescriptor)) {
  testbed_ = umockdev_testbed_new();
  Check(testbed_ != nullptr, "testbed");
  handler_ = umockdev_ioctl_base_new();
  g_signal_connect(handler_, "handle-ioctl", G_CALLBACK(OnIoctl), this);
  g_signal_connect(handler_, "handle-read", G_CALLBACK(OnRead), this);
  g_signal_connect(handler_, "handle-write", G_CALLBACK(OnWrite), this);
  firmware_.SetInputListener([this] { Kick(); });
  reader_ = std::thread([this] { ServeReads(); });
}

FakeHidrawMouse::~FakeHidrawMouse() {
  // The testbed keeps its own reference to the handler: no call may reach
  // this object any more.
  g_signal_handlers_disconnect_by_data(handler_, this);
  firmware_.SetInputListener({});
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  cv_.notify_all();
  reader_.join();
  for (UMockdevIoctlClient* client : pendingReads_) {
    umockdev_ioctl_client_complete(client, -1, EIO);
    g_object_unref(client);
  }
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
  g_object_unref(handler_);
  g_object_unref(testbed_);
}

void FakeHidrawMouse::Plug() {
  const sim::Model& model = firmware_.model();
  const std::string vid = Hex4(model.vid), pid = Hex4(model.pid);

  // The node: a raw-mode pty whose slave the client opens.
  Check(syspaths_.empty(), "plugged twice");
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  Check(master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0, "pty");
  const std::string slaveName = ptsname(master);
  const int slave = open(slaveName.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  Check(slave >= 0, "pty slave");
  {
    std::lock_guard lock(mutex_);
    master_ = master;
    slave_ = slave;
  }
  termios raw{};
  Check(tcgetattr(slave, &raw) == 0, "tcgetattr");
  cfmakeraw(&raw);
  Check(tcsetattr(slave, TCSANOW, &raw) == 0, "tcsetattr");
  struct stat st {};
  Check(fstat(slave, &st) == 0, "fstat");
  // hidapi finds the node's sysfs entry from fstat's device number.
  const std::string devnum = std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));

  // Lowercase hex in sysfs USB ids, as the kernel writes them.
  std::string vidLower = vid, pidLower = pid;
  std::transform(vidLower.begin(), vidLower.end(), vidLower.begin(), ::tolower);
  std::transform(pidLower.begin(), pidLower.end(), pidLower.begin(), ::tolower);

  // The handler must be in place before anyone opens the node.
  GError* error = nullptr;
  if (!umockdev_testbed_attach_ioctl(testbed_, kNode, handler_, &error)) {
    const std::string message = error ? error->message : "attach_ioctl";
    g_clear_error(&error);
    throw std::runtime_error("fake hidraw mouse: " + message);
  }
  gchar* rootDir = umockdev_testbed_get_root_dir(testbed_);
  const std::string devDir = std::string(rootDir) + "/dev";
  g_free(rootDir);
  mkdir(devDir.c_str(), 0755);
  const std::string link = devDir + "/hidraw0";
  unlink(link.c_str());  // the pty stands in for whatever is there
  Check(symlink(slaveName.c_str(), link.c_str()) == 0, "node link");

  gchar* usb = umockdev_testbed_add_device(testbed_, "usb", "usb1", nullptr,
                                           // attributes
                                           "idVendor", vidLower.c_str(), "idProduct", pidLower.c_str(),
                                           "product", model.product.c_str(), "manufacturer", "Pelmora",
                                           "bcdDevice", "0100", nullptr,
                                           // properties
                                           "DEVTYPE", "usb_device", nullptr);
  Check(usb != nullptr, "usb device");
  syspaths_.emplace_back(usb);
  gchar* interface = umockdev_testbed_add_device(testbed_, "usb", "1-1:1.0", usb, "bInterfaceNumber", "00",
                                                 nullptr, "DEVTYPE", "usb_interface", nullptr);
  Check(interface != nullptr, "usb interface");
  syspaths_.emplace_back(interface);
  const std::string hidName = "0003:" + vid + ":" + pid + ".0001";
  const std::string hidId = "0003:0000" + vid + ":0000" + pid;
  const std::string modalias = "hid:b0003g0001v0000" + vid + "p0000" + pid;
  gchar* hid = umockdev_testbed_add_device(testbed_, "hid", hidName.c_str(), interface, nullptr,
                                           // properties
                                           "HID_ID", hidId.c_str(), "HID_NAME", model.product.c_str(),
                                           "HID_PHYS", "usb-0000:00:14.0-1/input0", "HID_UNIQ", "", "DRIVER",
                                           "hid-generic", "MODALIAS", modalias.c_str(), nullptr);
  Check(hid != nullptr, "hid device");
  syspaths_.emplace_back(hid);
  umockdev_testbed_set_attribute_binary(testbed_, hid, "report_descriptor",
                                        const_cast<guint8*>(descriptor_.data()),
                                        static_cast<gint>(descriptor_.size()));
  // umockdev announces a device as soon as it adds it: the node's "device"
  // link (hidapi and the bus read the descriptor through it) goes in first.
  gchar* root = umockdev_testbed_get_root_dir(testbed_);
  const std::string hidrawDir = std::string(root) + hid + "/hidraw0";
  g_free(root);
  Check(mkdir(hidrawDir.c_str(), 0755) == 0 && symlink("..", (hidrawDir + "/device").c_str()) == 0,
        "hidraw device link");
  gchar* hidraw = umockdev_testbed_add_device(testbed_, "hidraw", "hidraw0", hid, "dev", devnum.c_str(),
                                              nullptr, "DEVNAME", kNode, nullptr);
  Check(hidraw != nullptr, "hidraw device");
  syspaths_.emplace_back(hidraw);
  g_free(usb);
  g_free(interface);
  g_free(hid);
  g_free(hidraw);
}

void FakeHidrawMouse::Unplug() {
  firmware_.Unplug();
  {
    std::lock_guard lock(mutex_);
    unplugged_ = true;
    // Open handles now see POLLHUP, as on a node whose device is gone.
    if (master_ >= 0) close(master_);
    master_ = -1;
  }
  cv_.notify_all();
  gchar* root = umockdev_testbed_get_root_dir(testbed_);
  unlink((std::string(root) + "/dev/hidraw0").c_str());
  g_free(root);
  // Each "remove" uevent goes out while its device still exists, children first.
  for (auto it = syspaths_.rbegin(); it != syspaths_.rend(); ++it) {
    umockdev_testbed_uevent(testbed_, it->c_str(), "remove");
    umockdev_testbed_remove_device(testbed_, it->c_str());
  }
}

void FakeHidrawMouse::SetNodeMode(unsigned mode) {
  gchar* root = umockdev_testbed_get_root_dir(testbed_);
  const bool open = chmod(root, 0755) == 0;
  g_free(root);
  Check(open, "testbed folder mode");
  std::lock_guard lock(mutex_);
  Check(slave_ >= 0 && fchmod(slave_, mode) == 0, "node mode");
}

gboolean FakeHidrawMouse::OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
  static_cast<FakeHidrawMouse*>(self)->HandleIoctl(client);
  return TRUE;
}

void FakeHidrawMouse::HandleIoctl(UMockdevIoctlClient* client) {
  const unsigned long request = umockdev_ioctl_client_get_request(client);
  {
    std::lock_guard lock(mutex_);
    if (unplugged_) {
      umockdev_ioctl_client_complete(client, -1, ENODEV);
      return;
    }
  }
  if (_IOC_TYPE(request) != 'H') {
    umockdev_ioctl_client_complete(client, -1, ENOTTY);
    return;
  }
  const size_t size = _IOC_SIZE(request);
  const sim::Model& model = firmware_.model();
  switch (_IOC_NR(request)) {
    case _IOC_NR(HIDIOCGRDESCSIZE):
      AnswerPointer(client, sizeof(int), [&](guint8* p, size_t) {
        const int length = static_cast<int>(descriptor_.size());
        std::memcpy(p, &length, sizeof length);
        return 0L;
      });
      return;
    case _IOC_NR(HIDIOCGRDESC):
      AnswerPointer(client, sizeof(hidraw_report_descriptor), [&](guint8* p, size_t) {
        hidraw_report_descriptor d{};
        std::memcpy(&d.size, p, sizeof d.size);
        if (d.size > HID_MAX_DESCRIPTOR_SIZE) return -long{EINVAL};
        const size_t n = std::min<size_t>(d.size, descriptor_.size());
        std::memcpy(p + offsetof(hidraw_report_descriptor, value), descriptor_.data(), n);
        return 0L;
      });
      return;
    case _IOC_NR(HIDIOCGRAWINFO):
      AnswerPointer(client, sizeof(hidraw_devinfo), [&](guint8* p, size_t) {
        hidraw_devinfo info{kBusUsb, static_cast<__s16>(model.vid), static_cast<__s16>(model.pid)};
        std::memcpy(p, &info, sizeof info);
        return 0L;
      });
      return;
    case 0x04:  // HIDIOCGRAWNAME(len)
    case 0x05:  // HIDIOCGRAWPHYS(len)
      AnswerPointer(client, size, [&](guint8* p, size_t n) {
        const std::string text = _IOC_NR(request) == 0x04 ? model.product : "usb-0000:00:14.0-1/input0";
        if (n == 0) return 0L;
        const size_t copy = std::min(n - 1, text.size());
        std::memcpy(p, text.data(), copy);
        p[copy] = 0;
        return static_cast<long>(copy + 1);
      });
      return;
    case 0x06:  // HIDIOCSFEATURE(len)
      AnswerPointer(client, size, [&](guint8* p, size_t n) {
        // A report the firmware refuses stalls the control pipe.
        return firmware_.SetFeature({p, n}) ? static_cast<long>(n) : -long{EPIPE};
      });
      return;
    case 0x07:  // HIDIOCGFEATURE(len)
      AnswerPointer(client, size, [&](guint8* p, size_t n) {
        const int got = firmware_.GetFeature({p, n});
        return got < 0 ? -long{EPIPE} : static_cast<long>(got);
      });
      return;
    default:
      umockdev_ioctl_client_complete(client, -1, EINVAL);
      return;
  }
}

gboolean FakeHidrawMouse::OnRead(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
  auto* fake = static_cast<FakeHidrawMouse*>(self);
  {
    std::lock_guard lock(fake->mutex_);
    if (fake->unplugged_) {
      umockdev_ioctl_client_complete(client, -1, EIO);
      return TRUE;
    }
    // Answered by the reader thread, now or once input is queued: a read
    // blocks until then, as on a real node.
    fake->pendingReads_.push_back(UMOCKDEV_IOCTL_CLIENT(g_object_ref(client)));
    fake->kicked_ = true;
  }
  fake->cv_.notify_all();
  return TRUE;
}

gboolean FakeHidrawMouse::OnWrite(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer) {
  // The vendor collections have no output report.
  umockdev_ioctl_client_complete(client, -1, EINVAL);
  return TRUE;
}

void FakeHidrawMouse::Kick() {
  {
    std::lock_guard lock(mutex_);
    kicked_ = true;
  }
  cv_.notify_all();
}

void FakeHidrawMouse::ServeReads() {
  std::unique_lock lock(mutex_);
  for (;;) {
    cv_.wait(lock, [this] { return stop_ || kicked_ || (unplugged_ && !pendingReads_.empty()); });
    if (stop_) return;
    kicked_ = false;
    while (!pendingReads_.empty()) {
      UMockdevIoctlClient* client = pendingReads_.front();
      if (unplugged_) {
        pendingReads_.pop_front();
        umockdev_ioctl_client_complete(client, -1, EIO);
        g_object_unref(client);
        continue;
      }
      // The firmware is called without our lock: its listener takes it.
      lock.unlock();
      UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
      const int got = firmware_.ReadInput({arg->data, static_cast<size_t>(arg->data_len)}, 0);
      const bool more = firmware_.HasInput();
      lock.lock();
      if (got == 0) break;  // nothing queued yet; wait for the next kick
      pendingReads_.pop_front();
      // The node stops looking readable before the reader gets its report:
      // a poll right after this read must not see a stale byte, or the read
      // that follows it would wait for input that never comes.
      if (!more) DrainSignalLocked();
      if (got > 0)
        umockdev_ioctl_client_complete(client, got, 0);
      else
        umockdev_ioctl_client_complete(client, -1, EIO);
      g_object_unref(client);
    }
    if (unplugged_) continue;
    lock.unlock();
    const bool hasInput = firmware_.HasInput();
    lock.lock();
    if (hasInput)
      RaiseSignalLocked();
    else
      DrainSignalLocked();
  }
}

void FakeHidrawMouse::RaiseSignalLocked() {
  if (signalled_ || master_ < 0) return;
  const char byte = 1;
  if (write(master_, &byte, 1) == 1) signalled_ = true;
}

void FakeHidrawMouse::DrainSignalLocked() {
  if (!signalled_ || slave_ < 0) return;
  if (master_ < 0) {
    // Unplugged: the hang-up is what poll reports from now on.
    signalled_ = false;
    return;
  }
  // The byte may still be on its way from master to slave: wait until it is
  // taken, or it would turn up later with nothing queued behind it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    char byte;
    if (read(slave_, &byte, 1) == 1) break;
    if (std::chrono::steady_clock::now() > deadline) {
      std::fprintf(stderr, "fake hidraw mouse: the readiness byte never reached the node\n");
      std::abort();
    }
    pollfd fd{slave_, POLLIN, 0};
    poll(&fd, 1, 100);
  }
  signalled_ = false;
}

}  // namespace pelmora::testing
