#pragma once
// The system-wide hot key Alt+P: an X11 key grab on the root window. Where
// the session offers none (Wayland, offscreen) or another client holds the
// key, Register() fails and the caller logs it like a taken key.

#include <QAbstractNativeEventFilter>
#include <functional>
#include <string>

namespace pelmora::app {

class HotKey : public QAbstractNativeEventFilter {
 public:
  ~HotKey() override;
  // Grabs Alt+P; onPress runs on the UI thread at each press. False with the
  // reason when the key cannot be had.
  bool Register(std::function<void()> onPress, std::string& why);
  void Unregister();
  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  void* connection_ = nullptr;  // xcb_connection_t of the application
  unsigned root_ = 0;
  unsigned char keycode_ = 0;
  bool registered_ = false;
  std::function<void()> onPress_;
};

}  // namespace pelmora::app
