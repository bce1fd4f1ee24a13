#pragma once
// Recording a key combination for a button: the keys held down make up the
// parts Ctrl, Win, Shift, Alt and one main key; the text shows them in that
// order ("Ctrl+Shift+A") and the combination record presses them in that
// order and releases them in the same order. Releasing the keys keeps the
// chord; the next key pressed after all were let go starts a new one. Keys arrive as PC set-1 scan
// codes (extended keys 0xE000 + code).

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "macro/macro_record.h"

namespace pelmora::profile {

class ComboRecorder {
 public:
  void KeyDown(uint32_t scan);
  void KeyUp(uint32_t scan);
  // Forgets the chord and the keys held (the capture ended).
  void Clear();

  // The shown text; empty when no part is held.
  std::string Text() const;
  // HID usages in the same order as the text.
  std::vector<uint8_t> Codes() const;

  // A recording is new from its first key until a button takes it.
  bool IsNew() const { return isNew_; }
  void MarkTaken() { isNew_ = false; }

  // rptType 0, macRpt 1; every code pressed, then every code released, 20 ms
  // each; num is the number of events, or 1 for an empty list.
  macro::MacroRecord BuildRecord() const;
  static macro::MacroRecord BuildRecord(const std::vector<uint8_t>& codes);

 private:
  enum Part { kCtrl, kWin, kShift, kAlt, kMain, kParts };
  struct Held {
    std::string text;
    uint8_t code = 0;
    bool set = false;
  };
  static int PartOf(uint32_t scan);
  std::array<Held, kParts> parts_;
  std::set<uint32_t> down_;  // keys held now
  bool isNew_ = false;
};

}  // namespace pelmora::profile
