/*
 * Wraps a Qt tray icon and turns its activations into messages posted to the owner window, with
 * wParam the icon id and lParam a mouse message number. Create replaces any earlier icon, keeps
 * the owner's handle, the message number and the id, and routes the activated signal to Activate.
 */
#include "ui/tray_icon.h"

#include "log/log.h"
#include "ui/resources.h"
#include "ui/window.h"

namespace pelmora::ui {

TrayIcon::TrayIcon() = default;
TrayIcon::~TrayIcon() { Delete(); }

bool TrayIcon::Create(Window* owner, uint32_t message, const std::string& tip, const std::string& iconFile,
                      uintptr_t id) {
  // A second Create replaces the previous icon even when the new one fails to load.
  Delete();
  std::string path = ResolveImageFile(iconFile);
  QIcon icon(QString::fromStdString(path));
  // An empty path also gives a null icon; both are checked so the log names the requested file.
  if (path.empty() || icon.isNull()) {
    log::Error("ui: tray icon picture %s not found", iconFile.c_str());
    return false;
  }
  owner_ = owner ? owner->Handle() : nullptr;
  message_ = message;
  id_ = id;
  icon_ = std::make_unique<QSystemTrayIcon>(icon);
  icon_->setToolTip(QString::fromStdString(tip));
  // The icon itself is the context object, so the connection ends when the icon is destroyed.
  QObject::connect(icon_.get(), &QSystemTrayIcon::activated, icon_.get(),
                   [this](QSystemTrayIcon::ActivationReason r) { Activate(r); });
  icon_->show();
  return true;
}

void TrayIcon::Delete() {
  if (icon_) icon_->hide();
  icon_.reset();
}

void TrayIcon::SetToolTip(const std::string& tip) {
  if (icon_) icon_->setToolTip(QString::fromStdString(tip));
}

bool TrayIcon::IsAvailable() { return QSystemTrayIcon::isSystemTrayAvailable(); }

// Without an owner, or for reasons other than the four handled ones, nothing is posted.
void TrayIcon::Activate(QSystemTrayIcon::ActivationReason reason) {
  if (!owner_) return;
  intptr_t mouse = 0;
  switch (reason) {
    case QSystemTrayIcon::Context:
      mouse = WM_RBUTTONUP;
      break;
    case QSystemTrayIcon::DoubleClick:
      mouse = WM_LBUTTONDBLCLK;
      break;
    case QSystemTrayIcon::Trigger:
      mouse = WM_LBUTTONUP;
      break;
    case QSystemTrayIcon::MiddleClick:
      mouse = WM_MBUTTONUP;
      break;
    default:
      return;
  }
  // Double clicks arrive as WM_LBUTTONDBLCLK, distinct from the plain WM_LBUTTONUP trigger.
  owner_->Post(Message{message_, id_, mouse, {}});
}

}  // namespace pelmora::ui
