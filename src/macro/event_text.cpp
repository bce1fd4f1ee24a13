/*
 * Produces the list text of a recorded event from its code, its state and its two extra values.
 * Delays, XY moves, DPI and LED events get fixed formats, checked against the states they must
 * have; any other code is named as a key. ParseXYText reads the two distances back out of an
 * XY-move text, for the event editor's X and Y boxes.
 */
#include "macro/event_text.h"

#include <cstdio>

#include "macro/mac_vk_and_text.h"
#include "macro/text.h"

namespace pelmora::macro {

namespace {

std::string Format(const char* fmt, unsigned a, unsigned b = 0) {
  char text[64];
  std::snprintf(text, sizeof text, fmt, a, b);
  return text;
}

// Levels not listed, including 4, show as 800.
const char* DpiText(unsigned level) {
  switch (level) {
    case 1: return "[DPI]:200 ";
    case 2: return "[DPI]:400 ";
    case 3: return "[DPI]:600 ";
    case 5: return "[DPI]:1000 ";
    case 6: return "[DPI]:1200 ";
    case 7: case 8: return "[DPI]:1600 ";
    case 9: case 10: return "[DPI]:2000 ";
    case 11: case 12: return "[DPI]:2400 ";
    case 13: return "[DPI]:3200 ";
    case 14: return "[DPI]:4000 ";
    case 15: return "[DPI]:4800 ";
    default: return "[DPI]:800 ";
  }
}

// The value saturates at 65535 while reading, and a negative value gives 0: " -5" gives 0 and
// "70000" gives 65535.
uint16_t ReadNumber(std::u32string_view digits) {
  // Leading blanks and a sign are accepted like a C decimal conversion.
  size_t i = 0;
  while (i < digits.size() && (digits[i] == U' ' || digits[i] == U'\t')) ++i;
  bool negative = false;
  if (i < digits.size() && (digits[i] == U'+' || digits[i] == U'-')) negative = digits[i++] == U'-';
  unsigned long value = 0;
  for (; i < digits.size() && digits[i] >= U'0' && digits[i] <= U'9'; ++i) {
    value = value * 10 + (digits[i] - U'0');
    if (value > 65535) value = 65535;
  }
  return negative ? 0 : static_cast<uint16_t>(value);
}

}  // namespace

std::string EventText(const MacroRecord& r, int i) {
  if (i < 0 || i >= kMaxEvents) return {};
  unsigned state = r.macSta[i], x = r.extVal[i][0], y = r.extVal[i][1];
  switch (r.macVal[i]) {
    case kCodeDelayZero:
    case kCodeDelay:
      return "[Delay]";
    case kCodeXY:
      switch (state) {
        case 3: return Format("[\u2190]:%u,[\u2193]:%u", x, y);
        case 4: return Format("[\u2190]:%u,[\u2191]:%u", x, y);
        case 5: return Format("[\u2192]:%u,[\u2193]:%u", x, y);
        case 6: return Format("[\u2192]:%u,[\u2191]:%u", x, y);
        default: return "[X]:eeror,[Y]:eeror";
      }
    case kCodeDpi:
      // For state 9, the first extra value is the DPI level, not the DPI itself.
      if (state == 9) return DpiText(x);
      if (state == 10) return "[DPI]:\u8FD4\u56DE\u6267\u884C\u524D\u7684\u503C";
      return "[DPI]:Error";
    case kCodeLed:
      if (state == 13) return Format("LED  %u ", x);
      if (state == 14 || state == 15) return Format("LED  %u", x);
      return "[LED0/1/2]:error";
    default:
      return MacVkAndText::KeyName(MacVkAndText::HidToScan(r.macVal[i]));
  }
}

void ParseXYText(const std::string& text, uint16_t& x, uint16_t& y) {
  // In UTF-32 each arrow is one character, so "[←]:" is exactly four and the offsets hold: for
  // "[←]:12,[↓]:34" the comma is at 6, x reads "12" from 4 and y reads "34" from 11.
  std::u32string t = Utf8ToUtf32(text);
  size_t comma = t.find(U',');
  std::u32string_view view(t);
  size_t end = comma == std::u32string::npos ? t.size() : comma;
  // Without a comma, x runs to the end and y is 0.
  x = end > 4 ? ReadNumber(view.substr(4, end - 4)) : 0;
  y = (comma != std::u32string::npos && comma + 5 <= t.size()) ? ReadNumber(view.substr(comma + 5)) : 0;
}

}  // namespace pelmora::macro
