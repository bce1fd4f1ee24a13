/*
 * Maps Linux key codes to the characters the current XKB keymap types, so keys can be named after
 * the user's layout. One process-wide instance starts from the default rule names. Use and
 * UseSession replace its keymap and active group under the mutex, and KeyCharacter reads them
 * under the same mutex. With no context or no keymap, every lookup is empty and callers fall back
 * to their fixed names.
 */
#include "macro/keyboard_layout.h"

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>
#include <memory>

#include "log/log.h"

namespace pelmora::macro {

namespace {

// Dead keys type nothing by themselves; name them by the accent they put on
// the next letter.
char32_t DeadKeySpacing(xkb_keysym_t sym) {
  // Zero means the keysym is not one of these dead keys.
  switch (sym) {
    case XKB_KEY_dead_grave:
      return U'`';
    case XKB_KEY_dead_acute:
      return U'\u00B4';
    case XKB_KEY_dead_circumflex:
      return U'^';
    case XKB_KEY_dead_tilde:
      return U'~';
    case XKB_KEY_dead_macron:
      return U'\u00AF';
    case XKB_KEY_dead_breve:
      return U'\u02D8';
    case XKB_KEY_dead_abovedot:
      return U'\u02D9';
    case XKB_KEY_dead_diaeresis:
      return U'\u00A8';
    case XKB_KEY_dead_abovering:
      return U'\u02DA';
    case XKB_KEY_dead_doubleacute:
      return U'\u02DD';
    case XKB_KEY_dead_caron:
      return U'\u02C7';
    case XKB_KEY_dead_cedilla:
      return U'\u00B8';
    case XKB_KEY_dead_ogonek:
      return U'\u02DB';
    default:
      return 0;
  }
}

}  // namespace

KeyboardLayout& KeyboardLayout::Current() {
  // Built on the first call; C++ guarantees that construction happens once, even across threads.
  static KeyboardLayout layout;
  return layout;
}

KeyboardLayout::KeyboardLayout() {
  context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  if (!context_) {
    log::Warning("keyboard layout: no xkb context, keys are named from the fixed table");
    return;
  }
  // Null rule names let xkbcommon take its defaults, including the XKB_DEFAULT_* environment
  // variables.
  keymap_ = xkb_keymap_new_from_names(context_, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (!keymap_) {
    log::Warning(
        "keyboard layout: the default keymap cannot be compiled, keys are named from the fixed table");
    return;
  }
  // Layout 0 is the keymap's first group; without a name, the layout is called "default".
  name_ = xkb_keymap_layout_get_name(keymap_, 0) ? xkb_keymap_layout_get_name(keymap_, 0) : "default";
}

KeyboardLayout::~KeyboardLayout() {
  if (keymap_) xkb_keymap_unref(keymap_);
  if (context_) xkb_context_unref(context_);
}

bool KeyboardLayout::Use(const std::string& layout, const std::string& variant) {
  std::lock_guard lock(mutex_);
  // Without a context no keymap can be compiled, so the current state stays.
  if (!context_) return false;
  xkb_rule_names names{};
  names.layout = layout.c_str();
  names.variant = variant.c_str();
  xkb_keymap* keymap = xkb_keymap_new_from_names(context_, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (!keymap) {
    log::Warning("keyboard layout \"%s\" cannot be compiled", layout.c_str());
    return false;
  }
  // The old keymap is released only after the new one compiled, so a failure leaves everything
  // intact. group_ resets because the new keymap's groups start over. Example: ("de",
  // "nodeadkeys") is named "de(nodeadkeys)".
  if (keymap_) xkb_keymap_unref(keymap_);
  keymap_ = keymap;
  group_ = 0;
  name_ = variant.empty() ? layout : layout + "(" + variant + ")";
  return true;
}

bool KeyboardLayout::UseSession(const std::string& display) {
  std::lock_guard lock(mutex_);
  if (!context_) return false;
  // An empty display with no $DISPLAY leaves xcb_connect nothing to try.
  if (display.empty() && !std::getenv("DISPLAY")) {
    log::Info("keyboard layout: no X display, keys are named after \"%s\"", name_.c_str());
    return false;
  }
  // The unique_ptr closes the connection on every return below. xcb_connect returns a connection
  // object even when it fails, and xcb_connection_has_error then reports the failure.
  std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
      xcb_connect(display.empty() ? nullptr : display.c_str(), nullptr), xcb_disconnect);
  if (xcb_connection_has_error(connection.get())) {
    log::Warning("keyboard layout: cannot reach the X display, keys are named after \"%s\"", name_.c_str());
    return false;
  }
  if (!xkb_x11_setup_xkb_extension(connection.get(), XKB_X11_MIN_MAJOR_XKB_VERSION,
                                   XKB_X11_MIN_MINOR_XKB_VERSION, XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS,
                                   nullptr, nullptr, nullptr, nullptr)) {
    log::Warning("keyboard layout: the X server has no XKB, keys are named after \"%s\"", name_.c_str());
    return false;
  }
  const int32_t device = xkb_x11_get_core_keyboard_device_id(connection.get());
  // A negative device id means there is no core keyboard; keymap stays null and the failure branch
  // runs.
  xkb_keymap* keymap = device < 0 ? nullptr
                                  : xkb_x11_keymap_new_from_device(context_, connection.get(), device,
                                                                   XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (!keymap) {
    log::Warning("keyboard layout: the session's keymap cannot be read, keys are named after \"%s\"",
                 name_.c_str());
    return false;
  }
  // The group the user has switched to (e.g. the second of "us,de").
  uint32_t group = 0;
  if (xkb_state* state = xkb_x11_state_new_from_device(keymap, connection.get(), device)) {
    group = xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE);
    xkb_state_unref(state);
  }
  // The group stays 0 when no state could be read, and a reported group beyond the keymap's layout
  // count also falls back to 0.
  if (group >= xkb_keymap_num_layouts(keymap)) group = 0;
  if (keymap_) xkb_keymap_unref(keymap_);
  keymap_ = keymap;
  group_ = group;
  const char* name = xkb_keymap_layout_get_name(keymap_, group_);
  name_ = name ? name : "session";
  log::Info("keyboard layout: keys are named after the session's layout \"%s\"", name_.c_str());
  return true;
}

std::string KeyboardLayout::name() const {
  std::lock_guard lock(mutex_);
  return name_;
}

std::optional<char32_t> KeyboardLayout::KeyCharacter(uint16_t evdevCode) const {
  std::lock_guard lock(mutex_);
  // Code 0 is no key; with no keymap, callers use their fixed table.
  if (!keymap_ || evdevCode == 0) return std::nullopt;
  const xkb_keysym_t* syms = nullptr;
  // Level 0: the key with no modifier held. A key with fewer groups than
  // the keymap (often the case) wraps around, as XKB does when typing.
  const xkb_keycode_t key = evdevCode + 8;
  const xkb_layout_index_t groups = xkb_keymap_num_layouts_for_key(keymap_, key);
  const xkb_layout_index_t group = groups ? group_ % groups : 0;
  int n = xkb_keymap_key_get_syms_by_level(keymap_, key, group, 0, &syms);
  // A key with no symbol at this level, or with several, is not named from the layout.
  if (n != 1) return std::nullopt;
  if (char32_t dead = DeadKeySpacing(syms[0])) return dead;
  // Upper-casing names the a key "A". When the upper form has no character, the plain keysym's
  // character is used.
  char32_t c = xkb_keysym_to_utf32(xkb_keysym_to_upper(syms[0]));
  if (c == 0) c = xkb_keysym_to_utf32(syms[0]);
  // Control characters (Enter, Delete, Escape...) are named from the table.
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return std::nullopt;
  return c;
}

}  // namespace pelmora::macro
