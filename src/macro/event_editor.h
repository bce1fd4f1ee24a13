#pragma once
// The rules of the event editors without their windows: the three kinds an
// event can be edited as (mouse button, XY move, key), the clamps of the
// entries, the XY type and its two direction boxes, and the event built
// when the user applies.

#include <cstdint>
#include <string>

#include "macro/macro_page.h"

namespace pelmora::macro {

class EventEditor {
 public:
  // The first three are the choices of the event editor; a delay has its own.
  enum Kind { kMouse = 0, kXY = 1, kKey = 2, kDelay = 3 };
  static constexpr int kMaxDistance = 65535;
  static constexpr int kMaxDelay = 10000;

  explicit EventEditor(const EditorEvent& event);

  // Plain decimal, at most `max`; text that is no number becomes empty.
  static std::string Clamp(const std::string& text, int max);

  int kind = kKey;
  int mouseType = 0;  // 0 left, 1 middle, 2 right
  int xyType = 1;     // states 3..6 as 0..3
  bool release = false;
  uint8_t keyCode = 4;
  std::string keyName;
  std::string x = "0", y = "0";
  std::string delay = "10";

  // The direction boxes: right (x) and up (y).
  bool right() const { return xyType >= 2; }
  bool up() const { return xyType == 1 || xyType == 3; }
  void SetDirections(bool right, bool up) { xyType = (right ? 2 : 0) + (up ? 1 : 0); }
  // A captured key (set-1 scan code).
  void SetKey(uint32_t scan);
  // Names after a layout change.
  void RefreshKeyName();

  EditorEvent Build() const;
  static const char* MouseName(int type);
};

}  // namespace pelmora::macro
