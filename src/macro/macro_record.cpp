/*
 * Maps event codes to kinds and keeps a record's per-kind counters in step with its events. Each
 * event is spread over four parallel arrays indexed by slot, and Event and SetEvent pack and
 * unpack it. Recount and AdjustCounter keep the counters matching the first num slots.
 */
#include "macro/macro_record.h"

#include <algorithm>

namespace pelmora::macro {

EventKind KindOf(uint8_t code) {
  switch (code) {
    case kCodeDelayZero:
    case kCodeDelay:
      return EventKind::kDelay;
    case kCodeLeftButton:
    case kCodeMiddleButton:
    case kCodeRightButton:
      return EventKind::kMouseButton;
    case kCodeXY:
      return EventKind::kXY;
    case kCodeWheel:
      return EventKind::kWheel;
    case kCodeDpi:
      return EventKind::kDpi;
    case kCodeLed:
      return EventKind::kLed;
    case kCodeMedia:
      return EventKind::kMedia;
    case kCode251:
      return EventKind::k251;
    // Every code not listed, keyboard usages included, is a key event. Both delay codes share one
    // kind.
    default:
      return EventKind::kKey;
  }
}

// Gathers slot i from the four parallel arrays, so i must lie in 0..kMaxEvents-1.
MacroEvent MacroRecord::Event(int i) const {
  return MacroEvent{macSta[i], macVal[i], extVal[i][0], extVal[i][1], macDly[i]};
}

void MacroRecord::SetEvent(int i, const MacroEvent& e) {
  macSta[i] = e.state;
  macVal[i] = e.code;
  extVal[i] = {e.ext0, e.ext1};
  macDly[i] = e.delay;
}

// A default MacroEvent zeroes all five fields, so the slot's code is kCodeDelayZero and KindOf
// reads it as a delay.
void MacroRecord::ClearSlot(int i) { SetEvent(i, MacroEvent{}); }

int MacroRecord::CountKind(EventKind kind) const {
  // A stored num above kMaxEvents is clamped, so only real slots are scanned. Slots past num are
  // never counted.
  int n = std::min<int>(num, kMaxEvents);
  return static_cast<int>(std::count_if(macVal.begin(), macVal.begin() + n,
                                        [kind](uint8_t code) { return KindOf(code) == kind; }));
}

void MacroRecord::Recount() {
  numXY = static_cast<uint16_t>(CountKind(EventKind::kXY));
  numWhl = static_cast<uint16_t>(CountKind(EventKind::kWheel));
  numCpi = static_cast<uint16_t>(CountKind(EventKind::kDpi));
  numMedia = static_cast<uint16_t>(CountKind(EventKind::kMedia));
  numLed = static_cast<uint8_t>(CountKind(EventKind::kLed));
  num251 = static_cast<uint8_t>(CountKind(EventKind::k251));
}

uint16_t MacroRecord::Counter(EventKind kind) const {
  switch (kind) {
    case EventKind::kXY: return numXY;
    case EventKind::kWheel: return numWhl;
    case EventKind::kDpi: return numCpi;
    case EventKind::kMedia: return numMedia;
    case EventKind::kLed: return numLed;
    case EventKind::k251: return num251;
    // Delays, mouse buttons and keys have no counter and read as 0.
    default: return 0;
  }
}

namespace {
template <typename T>
void Step(T& counter, int delta) {
  // Computed in int so a negative delta cannot wrap the unsigned counter before the clamp. For
  // example, 0 + (-1) gives -1, which is stored as 0.
  int v = static_cast<int>(counter) + delta;
  // A counter never wraps below zero, whatever a stored record claimed.
  counter = static_cast<T>(std::max(v, 0));
}
}  // namespace

void MacroRecord::AdjustCounter(EventKind kind, int delta) {
  switch (kind) {
    case EventKind::kXY: Step(numXY, delta); break;
    case EventKind::kWheel: Step(numWhl, delta); break;
    case EventKind::kDpi: Step(numCpi, delta); break;
    case EventKind::kMedia: Step(numMedia, delta); break;
    case EventKind::kLed: Step(numLed, delta); break;
    case EventKind::k251: Step(num251, delta); break;
    default: break;
  }
}

}  // namespace pelmora::macro
