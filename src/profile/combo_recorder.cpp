/*
 * Builds a key chord from PC scan-code events in five parts (Ctrl, Win, Shift, Alt, main key),
 * each part keeping the display text and HID usage of the last key that landed in it. KeyDown
 * fills the parts and tracks held keys in down_, while KeyUp only removes keys from down_, so the
 * chord outlives the release. Text, Codes and BuildRecord all read the parts in the same fixed
 * order.
 */
#include "profile/combo_recorder.h"

#include "macro/mac_vk_and_text.h"

namespace pelmora::profile {

// Left and right variants of a modifier share one part, so holding both Shift keys still gives a
// single "Shift"; every other code, extended ones included, is the main key.
int ComboRecorder::PartOf(uint32_t scan) {
  switch (scan) {
    case 0x1D:
    case 0xE01D:
      return kCtrl;
    case 0xE05B:
    case 0xE05C:
      return kWin;
    case 0x2A:
    case 0x36:
    case 0xE036:
      return kShift;
    case 0x38:
    case 0xE038:
      return kAlt;
    default:
      return kMain;
  }
}

void ComboRecorder::KeyDown(uint32_t scan) {
  static const char* const kModifierText[] = {"Ctrl", "Win", "Shift", "Alt"};
  // The first key after everything was let go starts a new chord; until
  // then the last one stays, so it can still be confirmed after the release.
  if (down_.empty()) parts_ = {};
  down_.insert(scan);
  const int part = PartOf(scan);
  Held& h = parts_[part];
  // The modifier name is looked up by the Part value, which relies on kCtrl through kAlt being 0
  // to 3 in the table's order.
  h.text = part == kMain ? macro::MacVkAndText::KeyName(scan) : kModifierText[part];
  h.code = macro::MacVkAndText::ScanToHid(scan);
  h.set = true;
  isNew_ = true;
}

void ComboRecorder::KeyUp(uint32_t scan) { down_.erase(scan); }

void ComboRecorder::Clear() {
  parts_ = {};
  down_.clear();
}

std::string ComboRecorder::Text() const {
  std::string text;
  for (const Held& h : parts_) {
    if (!h.set) continue;
    if (!text.empty()) text += "+";
    text += h.text;
  }
  return text;
}

std::vector<uint8_t> ComboRecorder::Codes() const {
  std::vector<uint8_t> codes;
  for (const Held& h : parts_)
    if (h.set) codes.push_back(h.code);
  return codes;
}

macro::MacroRecord ComboRecorder::BuildRecord() const { return BuildRecord(Codes()); }

macro::MacroRecord ComboRecorder::BuildRecord(const std::vector<uint8_t>& codes) {
  constexpr uint16_t kDelay = 20;
  macro::MacroRecord r;
  r.rptType = macro::kCycleTimes;
  r.macRpt = 1;
  int n = 0;
  // For codes {E0, 04} this gives press E0, press 04, release E0, release 04, and stops adding
  // events at kMaxEvents.
  for (uint8_t state : {macro::kStatePress, macro::kStateRelease}) {
    for (uint8_t code : codes) {
      if (n >= macro::kMaxEvents) break;
      r.SetEvent(n++, macro::MacroEvent{state, code, 0, 0, kDelay});
    }
  }
  r.num = static_cast<uint16_t>(n == 0 ? 1 : n);
  r.Recount();
  return r;
}

}  // namespace pelmora::profile
