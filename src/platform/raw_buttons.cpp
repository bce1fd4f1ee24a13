#include "platform/raw_buttons.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <map>

#include "log/log.h"

namespace pelmora::platform {
namespace {

// USB ids of an input device from its "Device Product ID" property (vendor,
// product), as the X input drivers publish it; false when it has none.
bool DeviceIds(Display* d, int device, uint16_t& vid, uint16_t& pid) {
  const Atom prop = XInternAtom(d, "Device Product ID", True);
  if (prop == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  if (XIGetProperty(d, device, prop, 0, 2, False, XA_INTEGER, &type, &format, &items, &after, &data) != Success)
    return false;
  bool ok = false;
  if (data && type == XA_INTEGER && format == 32 && items == 2) {
    const auto* v = reinterpret_cast<const uint32_t*>(data);
    vid = static_cast<uint16_t>(v[0]);
    pid = static_cast<uint16_t>(v[1]);
    ok = true;
  }
  if (data) XFree(data);
  return ok;
}

}  // namespace

RawMiddleButton::~RawMiddleButton() { Stop(); }

bool RawMiddleButton::Start(uint16_t vid, uint16_t pid, std::function<void()> onPress, std::string& why,
                            const std::string& display) {
  Stop();
  Display* d = XOpenDisplay(display.empty() ? nullptr : display.c_str());
  if (!d) {
    why = "no X display (on Wayland clients see no raw input of other windows)";
    return false;
  }
  int opcode = 0, event = 0, error = 0;
  int major = 2, minor = 0;
  if (!XQueryExtension(d, "XInputExtension", &opcode, &event, &error) || XIQueryVersion(d, &major, &minor) != Success) {
    XCloseDisplay(d);
    why = "the X server has no XInput 2";
    return false;
  }
  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(bits, XI_RawButtonPress);
  XIEventMask mask{XIAllDevices, sizeof bits, bits};
  XISelectEvents(d, DefaultRootWindow(d), &mask, 1);
  XFlush(d);
  if (::pipe2(wake_, O_CLOEXEC) != 0) {
    XCloseDisplay(d);
    why = "pipe failed";
    return false;
  }
  vid_ = vid;
  pid_ = pid;
  onPress_ = std::move(onPress);
  thread_ = std::thread([this, d, opcode] { Loop(d, opcode); });
  return true;
}

void RawMiddleButton::Stop() {
  if (!thread_.joinable()) return;
  const char c = 0;
  (void)!::write(wake_[1], &c, 1);
  thread_.join();
  ::close(wake_[0]);
  ::close(wake_[1]);
  wake_[0] = wake_[1] = -1;
}

void RawMiddleButton::Loop(void* display, int opcode) {
  auto* d = static_cast<Display*>(display);
  std::map<int, bool> matches;  // device id -> is it the watched model
  for (;;) {
    while (XPending(d) > 0) {
      XEvent ev;
      XNextEvent(d, &ev);
      XGenericEventCookie* cookie = &ev.xcookie;
      if (cookie->type != GenericEvent || cookie->extension != opcode || !XGetEventData(d, cookie)) continue;
      if (cookie->evtype == XI_RawButtonPress) {
        const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
        auto it = matches.find(raw->sourceid);
        if (it == matches.end()) {
          uint16_t vid = 0, pid = 0;
          const bool ours = DeviceIds(d, raw->sourceid, vid, pid) && vid == vid_ && pid == pid_;
          it = matches.emplace(raw->sourceid, ours).first;
        }
        if (it->second && raw->detail == 2 && onPress_) onPress_();
      }
      XFreeEventData(d, cookie);
    }
    pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents) break;
  }
  XCloseDisplay(d);
}

}  // namespace pelmora::platform
