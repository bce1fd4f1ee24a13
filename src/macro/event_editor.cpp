/*
 * Turns a macro event into editable fields and back again. The constructor sorts the event into a
 * delay, mouse button, XY move or key, and fills the string entries from it. The editor windows
 * then change those fields, and Build clamps every entry and makes a new event from them. An XY
 * move keeps its direction as xyType, which maps to event states 3 to 6 in the order of
 * kXYFormats.
 */
#include "macro/event_editor.h"

#include <algorithm>
#include <cctype>

#include "macro/event_text.h"
#include "macro/mac_vk_and_text.h"

namespace pelmora::macro {

namespace {
// These are indexed by xyType, in the same order as states 3 to 6 in EventText.
constexpr const char* kXYFormats[] = {"[←]:%s,[↓]:%s", "[←]:%s,[↑]:%s", "[→]:%s,[↓]:%s", "[→]:%s,[↑]:%s"};
}

const char* EventEditor::MouseName(int type) {
  static const char* names[] = {"Left Click", "Middle Click", "Right Click"};
  return names[std::clamp(type, 0, 2)];
}

EventEditor::EventEditor(const EditorEvent& e) {
  delay = std::to_string(std::min<int>(e.delay, kMaxDelay));
  release = e.state == kStateRelease;
  if (KindOf(e.code) == EventKind::kDelay) {
    kind = kDelay;
  } else if (e.code >= kCodeLeftButton && e.code <= kCodeRightButton) {
    kind = kMouse;
    mouseType = e.code == kCodeLeftButton ? 0 : e.code == kCodeMiddleButton ? 1 : 2;
  } else if (e.code == kCodeXY) {
    kind = kXY;
    // For example, state 5 gives xyType 2, which is right and down; any state outside 3..6 falls
    // back to 1, which is left and up.
    xyType = e.state >= 3 && e.state <= 6 ? e.state - 3 : 1;
    uint16_t dx = 0, dy = 0;
    ParseXYText(e.text, dx, dy);
    x = std::to_string(dx);
    y = std::to_string(dy);
  } else {
    kind = kKey;
    keyCode = e.code;
    // A key without stored text is named from its HID code, through its scan code, under the
    // current layout.
    keyName = e.text.empty() ? MacVkAndText::KeyName(MacVkAndText::HidToScan(e.code)) : e.text;
  }
}

std::string EventEditor::Clamp(const std::string& text, int max) {
  std::string digits;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return {};
    // Leading zeros are dropped, so "0070" with max 10000 yields "70" and "000" yields "0".
    if (!(digits.empty() && c == '0')) digits += c;
  }
  if (digits.empty()) return text.empty() ? std::string{} : "0";
  // Nine digits always fit in a long, so longer text is capped without parsing; "12345" with max
  // 10000 gives "10000".
  if (digits.size() > 9 || std::stol(digits) > max) return std::to_string(max);
  return digits;
}

void EventEditor::SetKey(uint32_t scan) {
  uint8_t code = MacVkAndText::ScanToHid(scan);
  if (code == 255) return;  // no key of the mouse's keyboard page
  keyCode = code;
  keyName = MacVkAndText::KeyName(scan);
}

void EventEditor::RefreshKeyName() { keyName = MacVkAndText::KeyName(MacVkAndText::HidToScan(keyCode)); }

EditorEvent EventEditor::Build() const {
  EditorEvent e;
  std::string d = Clamp(delay, kMaxDelay);
  // An empty delay entry builds a delay of 0.
  e.delay = static_cast<uint16_t>(d.empty() ? 0 : std::stoi(d));
  switch (kind) {
    case kDelay:
      e.code = kCodeDelay;
      e.text = "[Delay]";
      e.state = 0;
      break;
    case kMouse:
      e.code = static_cast<uint8_t>(kCodeLeftButton + std::clamp(mouseType, 0, 2));
      e.text = MouseName(mouseType);
      e.state = release ? kStateRelease : kStatePress;
      break;
    case kXY: {
      std::string dx = Clamp(x, kMaxDistance), dy = Clamp(y, kMaxDistance);
      char text[96];
      std::snprintf(text, sizeof text, kXYFormats[std::clamp(xyType, 0, 3)], dx.empty() ? "0" : dx.c_str(),
                    dy.empty() ? "0" : dy.c_str());
      e.code = kCodeXY;
      e.text = text;
      e.state = static_cast<uint8_t>(xyType + 3);
      break;
    }
    default:
      e.code = keyCode;
      e.text = keyName;
      e.state = release ? kStateRelease : kStatePress;
  }
  return e;
}

}  // namespace pelmora::macro
