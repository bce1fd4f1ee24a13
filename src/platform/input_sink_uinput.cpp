// uinput backend: one virtual device that has every key of a PC keyboard,
// the three mouse buttons and relative X/Y motion.
#include <fcntl.h>
#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "log/log.h"
#include "platform/input_sink.h"

namespace pelmora::platform {
namespace {

unsigned ButtonCode(MouseButton b) {
  switch (b) {
    case MouseButton::Left:
      return BTN_LEFT;
    case MouseButton::Right:
      return BTN_RIGHT;
    case MouseButton::Middle:
      return BTN_MIDDLE;
  }
  return BTN_LEFT;
}

class UinputSink : public InputSink {
 public:
  UinputSink(int fd, libevdev* dev, libevdev_uinput* uinput) : fd_(fd), dev_(dev), uinput_(uinput) {}
  ~UinputSink() override {
    libevdev_uinput_destroy(uinput_);
    libevdev_free(dev_);
    close(fd_);
  }

  bool Key(uint16_t code, bool down) override {
    if (code == 0 || code >= BTN_MISC) return false;
    return Emit(EV_KEY, code, down ? 1 : 0);
  }
  bool Button(MouseButton b, bool down) override {
    const bool ok = Emit(EV_KEY, ButtonCode(b), down ? 1 : 0);
    if (ok) down_[static_cast<int>(b)] = down;
    return ok;
  }
  bool Move(int dx, int dy) override {
    bool ok = true;
    if (dx != 0) ok = libevdev_uinput_write_event(uinput_, EV_REL, REL_X, dx) == 0 && ok;
    if (dy != 0) ok = libevdev_uinput_write_event(uinput_, EV_REL, REL_Y, dy) == 0 && ok;
    return libevdev_uinput_write_event(uinput_, EV_SYN, SYN_REPORT, 0) == 0 && ok;
  }
  bool IsButtonDown(MouseButton b) override { return down_[static_cast<int>(b)]; }
  std::string Name() const override { return "uinput"; }

 private:
  bool Emit(unsigned type, unsigned code, int value) {
    return libevdev_uinput_write_event(uinput_, type, code, value) == 0 &&
           libevdev_uinput_write_event(uinput_, EV_SYN, SYN_REPORT, 0) == 0;
  }

  int fd_;
  libevdev* dev_;
  libevdev_uinput* uinput_;
  bool down_[3] = {false, false, false};
};

}  // namespace

std::unique_ptr<InputSink> OpenUinputSink(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    log::Warning("uinput: cannot open %s: %s", path.c_str(), std::strerror(errno));
    return nullptr;
  }
  libevdev* dev = libevdev_new();
  libevdev_set_name(dev, "Pelmora macro input");
  libevdev_set_id_bustype(dev, BUS_VIRTUAL);
  libevdev_enable_event_type(dev, EV_KEY);
  for (unsigned code = KEY_ESC; code < BTN_MISC; ++code)
    libevdev_enable_event_code(dev, EV_KEY, code, nullptr);
  for (unsigned code : {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE})
    libevdev_enable_event_code(dev, EV_KEY, code, nullptr);
  libevdev_enable_event_type(dev, EV_REL);
  libevdev_enable_event_code(dev, EV_REL, REL_X, nullptr);
  libevdev_enable_event_code(dev, EV_REL, REL_Y, nullptr);
  libevdev_uinput* uinput = nullptr;
  const int rc = libevdev_uinput_create_from_device(dev, fd, &uinput);
  if (rc != 0) {
    log::Warning("uinput: cannot create the virtual device: %s", std::strerror(-rc));
    libevdev_free(dev);
    close(fd);
    return nullptr;
  }
  log::Info("software macros use uinput (%s)", path.c_str());
  return std::make_unique<UinputSink>(fd, dev, uinput);
}

}  // namespace pelmora::platform
