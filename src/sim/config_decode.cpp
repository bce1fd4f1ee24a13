/*
 * Decodes a family-4 configuration memory image into JSON. DecodeConfiguration reads fixed
 * addresses through a bounds-checked lambda, so a short image reads as zeros, and for each of four
 * profiles walks the per-key table, whose entries point at macros. DecodeMacroEvents walks one
 * macro's event stream through Reader, which checks each read against the span, and DecodeMacro
 * turns its result into JSON, leaving out fields that were not set.
 */
#include "sim/config_decode.h"

namespace pelmora::sim {
namespace {

using nlohmann::json;

// The per-key table holds 14 entries of 10 bytes per profile, so profile p, key k sits at 160 + (p
// * 14 + k) * 10; profile 1, key 0 is at 300.
constexpr unsigned kPerKeyTable = 160;
constexpr int kSlots = 14;
constexpr unsigned kStamp = 0x0F80;

// Address of the key byte of profile p, slot s (1-12).
unsigned KeyByteAddress(int p, int s) {
  // Profile 0's slots are split, slots 1-9 at 8-16 and slots 10-12 at 59-61; profile 1 uses 68-79,
  // profile 2 uses 80-91, and any other p uses 96-107.
  switch (p) {
    case 0:
      return s <= 9 ? 7 + s : 49 + s;
    case 1:
      return 67 + s;
    case 2:
      return 79 + s;
    default:
      return 95 + s;
  }
}

json Colour(uint8_t r, uint8_t g, uint8_t b) { return json::array({r, g, b}); }

// Little-endian with the sign in the high byte: lo 0xFF and hi 0xFF give -1.
int16_t Signed16(uint8_t lo, uint8_t hi) { return static_cast<int16_t>(lo | hi << 8); }

class Reader {
 public:
  Reader(std::span<const uint8_t> memory, unsigned pos) : m_(memory), pos_(pos) {}
  bool Has(unsigned n) const { return pos_ + n <= m_.size(); }
  uint8_t At(unsigned i) const { return m_[pos_ + i]; }
  void Skip(unsigned n) { pos_ += n; }
  unsigned pos() const { return pos_; }

  // Continuation pairs after an event: (127, 0) pairs, then at most one
  // (0, 0) pair, which only ever follows them.
  int ContinuationDelay() {
    int delay = 0;
    bool any = false;
    // Two (127, 0) pairs then (0, 0) add 254 ms and consume six bytes; a (0, 0) pair with no 127
    // pair before it is left as the next event.
    while (Has(2) && At(0) == 127 && At(1) == 0) {
      delay += 127;
      any = true;
      Skip(2);
    }
    if (any && Has(2) && At(0) == 0 && At(1) == 0) Skip(2);
    return delay;
  }

 private:
  std::span<const uint8_t> m_;
  unsigned pos_;
};

}  // namespace

DecodedMacro DecodeMacroEvents(std::span<const uint8_t> memory, unsigned start, int eventCount) {
  DecodedMacro macro;
  macro.start = start;
  Reader r(memory, start);
  // Without the two header bytes nothing is decoded, and inMemory stays false so DecodeMacro
  // writes only start and error.
  if (!r.Has(2)) {
    macro.error = "macro starts outside memory";
    return macro;
  }
  macro.inMemory = true;
  macro.header = r.At(0) | r.At(1) << 8;
  r.Skip(2);
  for (int i = 0; i < eventCount; ++i) {
    if (!r.Has(2)) {
      macro.error = "macro runs past the end of memory";
      break;
    }
    const uint8_t first = r.At(0);
    const uint8_t code = r.At(1);
    // d drops the top bit, which the F8, FA and default codes read as a state flag; codes 0, F6,
    // F7 and F9 keep the whole byte as their delay.
    const int d = first & 0x7F;
    MacroEvent e;
    e.code = code;
    unsigned operands = 0;
    int delay = first;
    // A state byte of 0 is given as null.
    auto state = [&](int value) {
      e.hasState = true;
      if (first != 0) e.state = value;
    };
    switch (code) {
      case 0xF6:
        operands = 4;
        // When the operands are cut off, dx and dy stay unset and the check after the switch ends
        // decoding without adding this event.
        if (!r.Has(6)) break;
        e.dx = Signed16(r.At(2), r.At(3));
        e.dy = Signed16(r.At(4), r.At(5));
        break;
      case 0xF7:
        operands = 2;
        e.value = r.Has(3) ? static_cast<int8_t>(r.At(2)) : 0;
        break;
      case 0xF8:
        operands = 2;
        state(first & 0x80 ? 9 : 10);
        e.level = r.Has(3) ? r.At(2) : 0;
        delay = d;
        break;
      case 0xF9: {
        operands = 2;
        if (!r.Has(4)) break;
        // The offset is 14 bits relative to the macro start; the top two bits of the second
        // operand pick state 13, 14 or 15.
        unsigned offset = r.At(2) | (r.At(3) & 0x3F) << 8;
        int mode = r.At(3) >> 6;
        e.hasState = true;
        e.state = mode == 1 ? 14 : mode == 2 ? 15 : 13;
        e.offset = offset;
        unsigned at = start + offset;
        if (at < memory.size()) {
          // The LED block is four bytes per count plus four, its count being the first byte plus
          // one: a first byte of 2 gives 16 bytes, 0xFF wraps to 0 and gives 4. It is cut at the
          // end of memory.
          int n = (memory[at] + 1) & 0xFF;
          e.ledData.emplace();
          for (unsigned k = 0; k < 4u * n + 4 && at + k < memory.size(); ++k)
            e.ledData->push_back(memory[at + k]);
        }
        break;
      }
      case 0xFA:
        operands = 2;
        state(first & 0x80 ? 12 : 11);
        e.usage = r.Has(4) ? r.At(2) | r.At(3) << 8 : 0;
        delay = d;
        break;
      case 0:
        break;
      default:
        e.hasState = true;
        e.state = first & 0x80 ? 1 : 2;
        delay = d;
        break;
    }
    // Operand length is checked only here; an event whose bytes run past memory is not added, and
    // end is left at that event's position.
    if (!r.Has(2 + operands)) {
      macro.error = "macro runs past the end of memory";
      break;
    }
    r.Skip(2 + operands);
    // Continuation pairs add to any event's delay, including one whose delay byte kept its top
    // bit.
    e.delay = delay + r.ContinuationDelay();
    macro.events.push_back(std::move(e));
  }
  macro.end = r.pos();
  return macro;
}

json DecodeMacro(std::span<const uint8_t> memory, unsigned start, int eventCount) {
  const DecodedMacro decoded = DecodeMacroEvents(memory, start, eventCount);
  json macro;
  macro["start"] = decoded.start;
  if (decoded.error) macro["error"] = decoded.error;
  if (!decoded.inMemory) return macro;
  macro["header"] = decoded.header;
  json events = json::array();
  for (const MacroEvent& d : decoded.events) {
    json e;
    e["code"] = d.code;
    e["delay"] = d.delay;
    // State is written only with hasState, and an empty state is written as null instead of being
    // left out.
    if (d.hasState) e["state"] = d.state ? json(*d.state) : json(nullptr);
    if (d.dx) e["dx"] = *d.dx;
    if (d.dy) e["dy"] = *d.dy;
    if (d.value) e["value"] = *d.value;
    if (d.level) e["level"] = *d.level;
    if (d.usage) e["usage"] = *d.usage;
    if (d.offset) e["offset"] = *d.offset;
    if (d.ledData) e["ledData"] = *d.ledData;
    events.push_back(std::move(e));
  }
  macro["events"] = std::move(events);
  macro["end"] = decoded.end;
  return macro;
}

json DecodeConfiguration(std::span<const uint8_t> m) {
  json out;
  auto at = [&m](unsigned a) -> uint8_t { return a < m.size() ? m[a] : 0; };
  // The stamp is read before the validity check, so an image that fails it still reports one.
  out["stamp"] = at(kStamp) | at(kStamp + 1) << 8;
  out["valid"] = at(0) == 0x5A;
  if (at(0) != 0x5A) return out;

  out["currentProfile"] = (at(1) >> 5) & 3;
  out["pollingCode"] = at(30);
  out["fire"] = at(26) | at(27) << 8;

  json dpi;
  dpi["current"] = at(24) & 7;
  json levels = json::array();
  for (int i = 0; i < 6; ++i) {
    uint8_t pair = at(21 + i / 2);
    // Each DPI gear is five bits: a nibble from bytes 21-23 (high nibble for even levels) plus a
    // fifth bit from byte 19. Level 3 takes the low nibble of byte 22 and bit 3 of byte 19.
    int gear = (i % 2 == 0 ? pair >> 4 : pair & 15) | ((at(19) >> i) & 1) << 4;
    levels.push_back({{"enabled", ((at(25) >> i) & 1) != 0},
                      {"gear", gear},
                      {"colour", Colour(at(32 + 3 * i) & 15, at(33 + 3 * i) & 15, at(34 + 3 * i) & 15)}});
  }
  dpi["levels"] = levels;
  out["dpi"] = dpi;

  json led;
  // Mode is four bits: three from byte 28 and the top bit of byte 51 as bit 3.
  led["mode"] = ((at(28) >> 4) & 7) | ((at(51) >> 7) & 1) << 3;
  led["speedCode"] = at(28) & 7;
  led["brightnessCode"] = (at(63) >> 4) & 7;
  led["direction"] = (at(58) >> 4) & 3;
  led["symmetry"] = ((at(58) >> 6) & 1) != 0;
  led["ledForCfg"] = ((at(118) >> 7) & 1) != 0;
  json colours = json::array();
  for (int i = 0; i < 7; ++i) {
    json c = i < 6 ? Colour(at(32 + 3 * i) >> 4, at(33 + 3 * i) >> 4, at(34 + 3 * i) >> 4)
                   : Colour(at(62) >> 4, at(62) & 15, at(63) & 15);
    colours.push_back({{"enabled", ((at(29) >> i) & 1) != 0}, {"colour", c}});
  }
  led["colours"] = colours;
  out["lighting"] = led;

  out["macroEnd"] = at(110) | at(111) << 8;
  json profiles = json::array();
  for (int p = 0; p < 4; ++p) {
    json keys = json::array();
    for (int s = 1; s <= 12; ++s) {
      uint8_t b = at(KeyByteAddress(p, s));
      keys.push_back({{"slot", s}, {"code", b & 0x1F}, {"flag", (b >> 5) & 1}, {"type", b >> 6}});
    }
    json entries = json::array();
    for (int k = 0; k < kSlots; ++k) {
      unsigned e = kPerKeyTable + (p * kSlots + k) * 10;
      unsigned start = at(e + 5) | (at(e + 6) & 0x3F) << 8;
      // Entries with start 0 are left out, so slot numbers in perKey can have gaps.
      if (start == 0) continue;  // the key has no entry
      // The event count is 13 bits, seven from byte e+1 and six more from byte e+7: 0x05 and 0x01
      // give 133.
      int count = (at(e + 1) & 0x7F) | (at(e + 7) & 0x3F) << 7;
      entries.push_back({{"slot", k + 1},
                         {"extra", at(e + 3) | at(e + 4) << 8},
                         {"eventCount", count},
                         {"macro", DecodeMacro(m, start, count)}});
    }
    profiles.push_back({{"profile", p}, {"keys", keys}, {"perKey", entries}});
  }
  out["profiles"] = profiles;
  return out;
}

}  // namespace pelmora::sim
