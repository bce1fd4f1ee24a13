/*
 * Turns Qt keyboard, mouse and wheel input aimed at a skin Window into Win32-style messages and
 * dispatches them to that window before Qt delivers the event. notify catches the seven input
 * event types and finds the receiving widget's top-level Window, skipping destroyed ones. For a
 * press in an inactive window it first sends WM_MOUSEACTIVATE. It then calls TranslateInput, which
 * uses VirtualKeyFromQt and MouseFlags to fill the message. When a dispatch reports the message
 * handled, Qt never delivers the event; every other event goes on to QApplication::notify
 * unchanged.
 */
#include "ui/application.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include "ui/accessible.h"
#include "ui/messages.h"
#include "ui/window.h"

namespace pelmora::ui {

// Accessibility support is installed in the constructor, before any window is created.
Application::Application(int& argc, char** argv) : QApplication(argc, argv) { InstallAccessibility(); }

// Letters and digits are returned unchanged because their Qt key codes equal the ASCII codes,
// which the virtual-key codes share. Function keys are offset from VK_F1, so Key_F5, four past
// Key_F1, gives VK_F1 + 4. Shifted and unshifted forms of one physical key (Tab and Backtab, Plus
// and Equal) give the same code, and unlisted keys give 0.
uintptr_t VirtualKeyFromQt(int key) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<uintptr_t>(key);  // same as ASCII
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<uintptr_t>(key);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + static_cast<uintptr_t>(key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Backspace:
      return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return VK_RETURN;
    case Qt::Key_Shift:
      return VK_SHIFT;
    case Qt::Key_Control:
      return VK_CONTROL;
    case Qt::Key_Alt:
      return VK_MENU;
    case Qt::Key_Pause:
      return 0x13;
    case Qt::Key_CapsLock:
      return 0x14;
    case Qt::Key_Escape:
      return VK_ESCAPE;
    case Qt::Key_Space:
      return VK_SPACE;
    case Qt::Key_PageUp:
      return 0x21;
    case Qt::Key_PageDown:
      return 0x22;
    case Qt::Key_End:
      return 0x23;
    case Qt::Key_Home:
      return 0x24;
    case Qt::Key_Left:
      return 0x25;
    case Qt::Key_Up:
      return 0x26;
    case Qt::Key_Right:
      return 0x27;
    case Qt::Key_Down:
      return 0x28;
    case Qt::Key_Print:
      return 0x2C;
    case Qt::Key_Insert:
      return 0x2D;
    case Qt::Key_Delete:
      return 0x2E;
    case Qt::Key_Meta:
      return 0x5B;
    case Qt::Key_Menu:
      return 0x5D;
    case Qt::Key_NumLock:
      return 0x90;
    case Qt::Key_ScrollLock:
      return 0x91;
    case Qt::Key_Semicolon:
    case Qt::Key_Colon:
      return 0xBA;
    case Qt::Key_Equal:
    case Qt::Key_Plus:
      return 0xBB;
    case Qt::Key_Comma:
    case Qt::Key_Less:
      return 0xBC;
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
      return 0xBD;
    case Qt::Key_Period:
    case Qt::Key_Greater:
      return 0xBE;
    case Qt::Key_Slash:
    case Qt::Key_Question:
      return 0xBF;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde:
      return 0xC0;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft:
      return 0xDB;
    case Qt::Key_Backslash:
    case Qt::Key_Bar:
      return 0xDC;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight:
      return 0xDD;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl:
      return 0xDE;
    default:
      return 0;
  }
}

// Only the left, right and middle buttons and Shift and Control are folded in; Alt does not appear
// in these flags.
static uintptr_t MouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
  uintptr_t f = 0;
  if (buttons & Qt::LeftButton) f |= MK_LBUTTON;
  if (buttons & Qt::RightButton) f |= MK_RBUTTON;
  if (buttons & Qt::MiddleButton) f |= MK_MBUTTON;
  if (mods & Qt::ShiftModifier) f |= MK_SHIFT;
  if (mods & Qt::ControlModifier) f |= MK_CONTROL;
  return f;
}

// Mouse positions are mapped from the receiver into window coordinates, so a point (5,5) in a
// child placed at (100,40) is reported as (105,45).
std::optional<Message> TranslateInput(QWidget* window, QWidget* receiver, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      auto* k = static_cast<QKeyEvent*>(event);
      bool down = event->type() == QEvent::KeyPress;
      bool alt = k->modifiers() & Qt::AltModifier;
      Message m;
      // Holding Alt turns key messages into their SYS variants.
      m.id = alt ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
      m.wParam = VirtualKeyFromQt(k->key());
      // Repeat count 1; bit 30 marks a key that was already down; bit 31 a release.
      uint32_t lp = 1;
      // A first press gives lParam 1, an auto-repeated press gives 1 with bit 30 set, and a
      // release gives 1 with bits 30 and 31 set.
      if (k->isAutoRepeat() || !down) lp |= 1u << 30;
      if (!down) lp |= 1u << 31;
      m.lParam = static_cast<intptr_t>(lp);
      // The payload keeps Qt's own key data, scan codes and text next to the Win32-style codes for
      // handlers that need them.
      m.payload = KeyInfo{k->key(), k->nativeScanCode(), k->nativeVirtualKey(), k->isAutoRepeat(),
                          k->text().toStdString(), k->timestamp()};
      return m;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
      auto* me = static_cast<QMouseEvent*>(event);
      QPoint p = receiver->mapTo(window, me->position().toPoint());
      Message m;
      m.lParam = MakeLParam(p.x(), p.y());
      m.wParam = MouseFlags(me->buttons(), me->modifiers());
      // A move has no single button, so it carries only the held-button flags.
      if (event->type() == QEvent::MouseMove) {
        m.id = WM_MOUSEMOVE;
        return m;
      }
      // kind is 0 for press, 1 for release and 2 for double click; it picks among the three ids of
      // each button.
      int kind = event->type() == QEvent::MouseButtonPress     ? 0
                 : event->type() == QEvent::MouseButtonRelease ? 1
                                                               : 2;
      switch (me->button()) {
        case Qt::LeftButton:
          m.id = kind == 0 ? WM_LBUTTONDOWN : kind == 1 ? WM_LBUTTONUP : WM_LBUTTONDBLCLK;
          break;
        case Qt::RightButton:
          m.id = kind == 0 ? WM_RBUTTONDOWN : kind == 1 ? WM_RBUTTONUP : WM_RBUTTONDBLCLK;
          break;
        case Qt::MiddleButton:
          m.id = kind == 0 ? WM_MBUTTONDOWN : kind == 1 ? WM_MBUTTONUP : WM_MBUTTONDBLCLK;
          break;
        // Buttons other than left, right and middle give no message, so Qt handles them normally.
        default:
          return std::nullopt;
      }
      return m;
    }
    case QEvent::Wheel: {
      auto* we = static_cast<QWheelEvent*>(event);
      QPoint p = receiver->mapTo(window, we->position().toPoint());
      Message m;
      m.id = WM_MOUSEWHEEL;
      // The vertical wheel delta is cut to 16 bits and placed in the high word above the button
      // flags; a delta of -120 becomes 0xFF88 there.
      m.wParam = MouseFlags(we->buttons(), we->modifiers()) |
                 (static_cast<uintptr_t>(static_cast<uint16_t>(we->angleDelta().y())) << 16);
      m.lParam = MakeLParam(p.x(), p.y());
      return m;
    }
    default:
      return std::nullopt;
  }
}

bool Application::notify(QObject* receiver, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel: {
      // Non-widget receivers skip translation and go to normal delivery.
      auto* widget = qobject_cast<QWidget*>(receiver);
      if (!widget) break;
      // Only top-level windows that are skin Windows get messages, and none after they are
      // destroyed.
      auto* window = dynamic_cast<Window*>(widget->window());
      if (!window || window->IsDestroyed()) break;
      // WM_MOUSEACTIVATE is sent before the press itself, with WM_LBUTTONDOWN in the lParam high
      // word for the left button and WM_RBUTTONDOWN for any other. Its handled result is not
      // checked, so the press is still translated afterwards.
      if (event->type() == QEvent::MouseButtonPress && !window->isActiveWindow()) {
        auto* me = static_cast<QMouseEvent*>(event);
        window->Dispatch(
            Message{WM_MOUSEACTIVATE,
                    0,
                    static_cast<intptr_t>(me->button() == Qt::LeftButton ? WM_LBUTTONDOWN : WM_RBUTTONDOWN)
                        << 16,
                    {}},
            false);
      }
      // A handled message returns true and the control never sees the event; otherwise it
      // continues to the base class.
      if (auto msg = TranslateInput(window, widget, event)) {
        bool handled = false;
        window->Dispatch(*msg, false, &handled);
        if (handled) return true;
      }
      break;
    }
    default:
      break;
  }
  return QApplication::notify(receiver, event);
}

}  // namespace pelmora::ui
