#pragma once
// One window message: a number, the two integers of the classic message and
// an optional payload for what used to travel as a pointer (a menu item name,
// a device change event, a key's native codes).

#include <any>
#include <cstdint>
#include <string>

namespace pelmora::ui {

struct Message {
  uint32_t id = 0;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
  std::any payload;

  // The payload as text (menu item names, language codes); empty when the
  // payload is not a string.
  std::string Text() const {
    if (const auto* s = std::any_cast<std::string>(&payload)) return *s;
    return {};
  }
};

// Payload of WM_KEYDOWN/WM_KEYUP/WM_SYSKEY*: the toolkit's key and the
// native codes of the key event, for code that needs the physical key.
struct KeyInfo {
  int qtKey = 0;
  uint32_t nativeScanCode = 0;
  uint32_t nativeVirtualKey = 0;
  bool autoRepeat = false;
  std::string text;
  uint64_t timestamp = 0;  // ms on the input system's clock; 0: none given
};

}  // namespace pelmora::ui
