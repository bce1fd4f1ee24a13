#pragma once
// The notification-area icon. Pointer actions on it reach the owner window
// as a message (1025 by default) with wParam the icon id and lParam the
// mouse message: WM_RBUTTONUP for the context click, WM_LBUTTONDBLCLK for a
// double click, WM_LBUTTONUP for a plain click.

#include <QSystemTrayIcon>
#include <memory>
#include <string>

#include "ui/messages.h"

namespace pelmora::ui {

class Window;
class WindowHandle;

class TrayIcon {
 public:
  TrayIcon();
  ~TrayIcon();
  // Shows the icon. False when the icon file cannot be read; the desktop may
  // still have no notification area (IsAvailable).
  bool Create(Window* owner, uint32_t message, const std::string& tip, const std::string& iconFile,
              uintptr_t id = 1);
  void Delete();
  void SetToolTip(const std::string& tip);
  bool IsCreated() const { return icon_ != nullptr; }
  static bool IsAvailable();
  // For tests and for desktops that report activation by other means.
  void Activate(QSystemTrayIcon::ActivationReason reason);

 private:
  std::unique_ptr<QSystemTrayIcon> icon_;
  std::shared_ptr<WindowHandle> owner_;
  uint32_t message_ = kTrayMessage;
  uintptr_t id_ = 1;
};

}  // namespace pelmora::ui
