#pragma once
// How device events reach the main window: its private messages, posted
// (queued to the UI thread) or sent (the caller waits until handled), and
// the session lock. The main window implements it; tests record the calls.

#include <cstdint>

namespace pelmora::device {

inline constexpr int kMsgDpiLevel = 2031;         // wParam (level AND 7) + button x 256, lParam row
inline constexpr int kMsgProfile = 2032;          // wParam profile + button x 256, lParam row
inline constexpr int kMsgLedMode = 2040;          // sent; wParam slot or button, lParam row
inline constexpr int kMsgProgramFunction = 2057;  // wParam function code, lParam row
inline constexpr int kMsgMedia = 2058;            // wParam media function code, lParam row

class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void PostMessage(int id, int64_t wParam, int64_t lParam) = 0;
  // Returns once the main window has handled the message.
  virtual void SendMessage(int id, int64_t wParam, int64_t lParam) = 0;
  virtual void LockWorkstation() = 0;
};

}  // namespace pelmora::device
