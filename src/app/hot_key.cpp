/*
 * Grabs Alt+P on the X11 root window through the application's own xcb connection and reports
 * presses through a Qt native event filter. Register finds the key code that carries the P keysym
 * and grabs it under four modifier sets. Only then does it store the connection, root, key code
 * and callback and install the filter, and Unregister releases the same four grabs.
 * nativeEventFilter passes every other event on and swallows only matching presses.
 */
#include "app/hot_key.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdlib>

namespace pelmora::app {
namespace {

constexpr xcb_keysym_t kKeysymLowerP = 0x70;
constexpr xcb_keysym_t kKeysymUpperP = 0x50;
// Alt with every combination of Caps Lock and Num Lock, so the key works
// whatever the lock keys say.
constexpr uint16_t kModifierSets[] = {XCB_MOD_MASK_1, XCB_MOD_MASK_1 | XCB_MOD_MASK_LOCK,
                                      XCB_MOD_MASK_1 | XCB_MOD_MASK_2,
                                      XCB_MOD_MASK_1 | XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

// Reads the whole key map from min to max key code and returns the first key code whose keysyms
// include either P keysym. It returns 0 when none does or the request fails; the reply is freed
// here with free, as xcb replies are.
xcb_keycode_t FindKeycode(xcb_connection_t* c) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  xcb_keycode_t first = setup->min_keycode;
  uint8_t count = static_cast<uint8_t>(setup->max_keycode - setup->min_keycode + 1);
  xcb_get_keyboard_mapping_reply_t* reply =
      xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, first, count), nullptr);
  if (!reply) return 0;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
  int per = reply->keysyms_per_keycode;
  xcb_keycode_t found = 0;
  // The keysyms come as one flat array of count times per entries, row k holding those of key code
  // first + k.
  for (int k = 0; k < count && !found; ++k)
    for (int j = 0; j < per; ++j)
      if (syms[k * per + j] == kKeysymLowerP || syms[k * per + j] == kKeysymUpperP) {
        found = static_cast<xcb_keycode_t>(first + k);
        break;
      }
  std::free(reply);
  return found;
}

}  // namespace

HotKey::~HotKey() { Unregister(); }

bool HotKey::Register(std::function<void()> onPress, std::string& why) {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->connection()) {
    why = "the session offers no X11 key grab";
    return false;
  }
  auto* c = x11->connection();
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  xcb_keycode_t keycode = FindKeycode(c);
  if (!screen || !keycode) {
    why = "no key code for P";
    return false;
  }
  for (uint16_t mods : kModifierSets) {
    xcb_void_cookie_t cookie =
        xcb_grab_key_checked(c, 1, screen->root, mods, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    // The checked grab makes the error visible at once; on the first failure every set is
    // ungrabbed so no partial grab stays behind, and nothing is stored.
    if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
      why = error->error_code == XCB_ACCESS ? "Alt+P is taken by another program"
                                            : "X error " + std::to_string(error->error_code);
      std::free(error);
      for (uint16_t undo : kModifierSets) xcb_ungrab_key(c, keycode, screen->root, undo);
      xcb_flush(c);
      return false;
    }
  }
  connection_ = c;
  root_ = screen->root;
  keycode_ = keycode;
  onPress_ = std::move(onPress);
  registered_ = true;
  qGuiApp->installNativeEventFilter(this);
  return true;
}

void HotKey::Unregister() {
  if (!registered_) return;
  auto* c = static_cast<xcb_connection_t*>(connection_);
  for (uint16_t mods : kModifierSets) xcb_ungrab_key(c, keycode_, root_, mods);
  xcb_flush(c);
  if (qGuiApp) qGuiApp->removeNativeEventFilter(this);
  registered_ = false;
}

bool HotKey::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* /*result*/) {
  if (!registered_ || eventType != "xcb_generic_event_t") return false;
  auto* event = static_cast<xcb_generic_event_t*>(message);
  // The mask drops the high bit that marks events sent by another client, so such events are
  // treated as key presses too.
  if ((event->response_type & 0x7F) != XCB_KEY_PRESS) return false;
  auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
  // Caps Lock or Num Lock may also be in the state; only Alt is required.
  if (key->detail != keycode_ || key->event != root_ || !(key->state & XCB_MOD_MASK_1)) return false;
  if (onPress_) onPress_();
  return true;
}

}  // namespace pelmora::app
