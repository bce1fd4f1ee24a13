#pragma once
// Synthesised keyboard and mouse input for software macros. Keys enter as
// set-1 scan codes and become Linux key codes here. Backends: uinput (a
// virtual keyboard and mouse, through libevdev) when /dev/uinput is
// writable, else XTest on the X display of DISPLAY. One sink is used by one
// thread at a time.

#include <cstdint>
#include <memory>
#include <string>

namespace pelmora::platform {

enum class MouseButton { Left, Right, Middle };

class InputSink {
 public:
  virtual ~InputSink() = default;

  // Key down/up by scan code; false when the code has no Linux key or the
  // event could not be sent.
  bool KeyScan(uint32_t scan, bool down);
  // Key down/up by Linux key code (KEY_*).
  virtual bool Key(uint16_t linuxCode, bool down) = 0;
  virtual bool Button(MouseButton button, bool down) = 0;
  // Relative pointer motion; right and down positive.
  virtual bool Move(int dx, int dy) = 0;
  // Whether the button is down as far as the backend can tell (the pointer
  // state on X11, what this sink pressed on uinput).
  virtual bool IsButtonDown(MouseButton button) = 0;
  virtual std::string Name() const = 0;
};

// Which backend OpenInputSink would try first, without opening one: what the
// settings tell the user about the rights software macros rely on.
enum class InputBackend { kUinput, kXTest, kNone };
InputBackend LikelyInputBackend();

// uinput when /dev/uinput is writable, else XTest; null (and a log line
// saying why) when neither can be had.
std::unique_ptr<InputSink> OpenInputSink();
// The single backends, for callers and tests that want one of them.
// `path` is the uinput node; `display` the X display name (empty: DISPLAY).
std::unique_ptr<InputSink> OpenUinputSink(const std::string& path = "/dev/uinput");
std::unique_ptr<InputSink> OpenXTestSink(const std::string& display = {});

}  // namespace pelmora::platform
