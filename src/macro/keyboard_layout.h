#pragma once
// The keyboard layout used to name keys. It starts as the layout named by
// the XKB_DEFAULT_* variables (else "us"); the program switches it when the
// session's layout is known.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

struct xkb_context;
struct xkb_keymap;

namespace pelmora::macro {

class KeyboardLayout {
 public:
  static KeyboardLayout& Current();

  // Builds the keymap of an XKB layout ("us", "de", "fr"...); false (and the
  // previous keymap kept) when it cannot be compiled.
  bool Use(const std::string& layout, const std::string& variant = {});
  // Takes the keymap and the active group of the running X session (the
  // given display, else $DISPLAY; XWayland mirrors the compositor's layout).
  // False (and the previous keymap kept) when there is no X server to ask.
  bool UseSession(const std::string& display = {});
  std::string name() const;

  // The character a Linux key code types with no modifier held, upper-cased;
  // a dead key gives its spacing form. Empty when the key types nothing
  // printable.
  std::optional<char32_t> KeyCharacter(uint16_t evdevCode) const;

  ~KeyboardLayout();

 private:
  KeyboardLayout();
  mutable std::mutex mutex_;
  xkb_context* context_ = nullptr;
  xkb_keymap* keymap_ = nullptr;
  uint32_t group_ = 0;  // the layout group whose characters name the keys
  std::string name_;
};

}  // namespace pelmora::macro
