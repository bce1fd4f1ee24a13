/*
 * Chooses how software macros synthesise input: /dev/uinput when it is writable and can be set up,
 * otherwise XTest on an X display, otherwise no sink, with the reason logged.
 */
#include "platform/input_sink.h"

#include <unistd.h>

#include <cstdlib>

#include "log/log.h"
#include "platform/scan_codes.h"

namespace pelmora::platform {

bool InputSink::KeyScan(uint32_t scan, bool down) {
  // A scan code with no Linux key (ScanToLinuxKey gives 0) fails without sending anything.
  const uint16_t code = ScanToLinuxKey(scan);
  return code != 0 && Key(code, down);
}

InputBackend LikelyInputBackend() {
  // Checks only access rights and DISPLAY without opening anything, so OpenInputSink can still end
  // up with a different backend or none.
  if (access("/dev/uinput", W_OK) == 0) return InputBackend::kUinput;
  const char* display = std::getenv("DISPLAY");
  return display && *display ? InputBackend::kXTest : InputBackend::kNone;
}

std::unique_ptr<InputSink> OpenInputSink() {
  const char* kUinput = "/dev/uinput";
  std::string why;
  if (access(kUinput, W_OK) == 0) {
    if (auto sink = OpenUinputSink(kUinput)) return sink;
    why = "/dev/uinput could not be set up";
  } else {
    why = "/dev/uinput is not writable";
  }
  if (auto sink = OpenXTestSink()) {
    log::Info("software macros use XTest (%s)", why.c_str());
    return sink;
  }
  log::Error("software macros cannot synthesise input: %s and no X display with XTest is available",
             why.c_str());
  return nullptr;
}

}  // namespace pelmora::platform
