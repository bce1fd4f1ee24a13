// XTest backend: fake input through the X server. X key codes are the Linux
// key codes plus 8 (the evdev keymap every current X server uses).
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include "log/log.h"
#include "platform/input_sink.h"

namespace pelmora::platform {
namespace {

constexpr unsigned kXKeycodeOffset = 8;

unsigned XButton(MouseButton b) {
  switch (b) {
    case MouseButton::Left:
      return 1;
    case MouseButton::Middle:
      return 2;
    case MouseButton::Right:
      return 3;
  }
  return 1;
}

unsigned XButtonMask(MouseButton b) {
  switch (b) {
    case MouseButton::Left:
      return Button1Mask;
    case MouseButton::Middle:
      return Button2Mask;
    case MouseButton::Right:
      return Button3Mask;
  }
  return Button1Mask;
}

class XTestSink : public InputSink {
 public:
  explicit XTestSink(Display* display) : display_(display) {}
  ~XTestSink() override { XCloseDisplay(display_); }

  bool Key(uint16_t code, bool down) override {
    const unsigned keycode = code + kXKeycodeOffset;
    if (code == 0 || keycode > 255) return false;
    const bool ok = XTestFakeKeyEvent(display_, keycode, down ? True : False, CurrentTime) != 0;
    Commit();
    return ok;
  }
  bool Button(MouseButton b, bool down) override {
    const bool ok = XTestFakeButtonEvent(display_, XButton(b), down ? True : False, CurrentTime) != 0;
    Commit();
    return ok;
  }
  bool Move(int dx, int dy) override {
    // Horizontal part first, then the vertical part, as two motions.
    bool ok = true;
    if (dx != 0) ok = XTestFakeRelativeMotionEvent(display_, dx, 0, CurrentTime) != 0;
    if (dy != 0) ok = XTestFakeRelativeMotionEvent(display_, 0, dy, CurrentTime) != 0 && ok;
    Commit();
    return ok;
  }
  bool IsButtonDown(MouseButton b) override {
    Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    if (!XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &rx, &ry, &wx, &wy, &mask)) {
      return false;
    }
    return (mask & XButtonMask(b)) != 0;
  }
  std::string Name() const override { return "XTest"; }

 private:
  // A round trip, not just a flush: the server may leave fake input queued
  // until it handles the next request, which would bunch events together.
  void Commit() { XSync(display_, False); }

  Display* display_;
};

}  // namespace

std::unique_ptr<InputSink> OpenXTestSink(const std::string& displayName) {
  Display* display = XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str());
  if (!display) {
    log::Warning("XTest: cannot open X display %s", displayName.empty() ? "(DISPLAY)" : displayName.c_str());
    return nullptr;
  }
  int event = 0, error = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
    log::Warning("XTest: the X server has no XTEST extension");
    XCloseDisplay(display);
    return nullptr;
  }
  return std::make_unique<XTestSink>(display);
}

}  // namespace pelmora::platform
