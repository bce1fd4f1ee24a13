#pragma once
// The process's UI application. Besides running the message loop it turns
// keyboard and mouse input inside skin windows into window messages
// (WM_KEYDOWN, WM_LBUTTONDOWN, WM_MOUSEMOVE, ...) and hands them to the
// window's HandleCustomMessage before any control sees them; a handled
// message never reaches the control. Windows work without it, but then get
// no input messages.

#include <QApplication>
#include <optional>

#include "ui/message.h"

namespace pelmora::ui {

class Application : public QApplication {
 public:
  Application(int& argc, char** argv);
  // Runs until the application quits; returns its exit code.
  int MessageLoop() { return exec(); }
  bool notify(QObject* receiver, QEvent* event) override;
};

// The message for a Qt input event inside window (client coordinates of
// window), or nullopt for events that are not input messages.
std::optional<Message> TranslateInput(QWidget* window, QWidget* receiver, QEvent* event);
// Win32 virtual-key code for a Qt key (0 when there is none).
uintptr_t VirtualKeyFromQt(int qtKey);

}  // namespace pelmora::ui
