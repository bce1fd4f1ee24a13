#include "device/family4/macro_region.h"

#include <algorithm>

namespace pelmora::device {
namespace {

using macro::MacroRecord;

void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

uint16_t Negate(uint16_t v) { return static_cast<uint16_t>(0x10000 - v); }

struct LedFixup {
  size_t at;     // position of the offset bytes inside the macro
  uint8_t mode;  // bits 6-7 of the high byte
  size_t copy;   // index into the copies
};

}  // namespace

bool TakesPartInMacroTable(uint8_t deviceCode) {
  return deviceCode == 13 || deviceCode == 14 || deviceCode == 15 || deviceCode == 30 || deviceCode == 31;
}

EncodedDelay EncodeDelay(uint16_t delayMs) {
  EncodedDelay out;
  int t = std::min<int>(delayMs, kMaxEncodedDelay);
  if (t >= 128) {
    int rounds = t / 127;
    for (int i = 0; i < rounds; ++i) {
      if (t >= 128) {
        out.pairs.push_back(127);
        out.pairs.push_back(0);
        t -= 127;
      } else {
        out.pairs.push_back(0);
        out.pairs.push_back(0);
      }
    }
  }
  out.first = static_cast<uint8_t>(t == 0 ? 1 : t);
  return out;
}

std::vector<uint8_t> LedBlockCopy(const std::array<uint8_t, macro::kBlockBytes>& block) {
  int n = std::min<int>(block[0], (macro::kBlockBytes - 4) / 4);
  std::vector<uint8_t> out(block.begin(), block.begin() + 4 * n + 4);
  out[0] = static_cast<uint8_t>(n - 1);
  return out;
}

std::optional<EncodedMacro> EncodeMacro(const MacroRecord& record, std::string& error) {
  EncodedMacro out;
  std::vector<uint8_t>& b = out.bytes;
  if (record.rptType == macro::kCycleUntilClick || record.rptType == macro::kCycleUntilRelease) {
    b = {1, 0};
  } else {
    PutU16(b, record.macRpt);
  }

  std::vector<LedFixup> fixups;
  std::vector<std::vector<uint8_t>> copies;
  const int count = std::min<int>(record.num, macro::kMaxEvents);
  for (int i = 0; i < count; ++i) {
    const uint8_t state = record.macSta[i];
    const uint8_t code = record.macVal[i];
    const uint16_t x = record.extVal[i][0];
    const uint16_t y = record.extVal[i][1];
    const EncodedDelay d = EncodeDelay(record.macDly[i]);
    const size_t before = b.size();
    switch (code) {
      case macro::kCodeXY: {
        // A move without a direction has no operands the mouse could tell
        // from the next event, so it is left out like any unknown state.
        if (state < 3 || state > 6) break;
        bool left = state == 3 || state == 4;
        bool up = state == 4 || state == 6;
        b.insert(b.end(), {d.first, 0xF6});
        PutU16(b, left ? Negate(x) : x);
        PutU16(b, up ? Negate(y) : y);
        break;
      }
      case macro::kCodeWheel:
        if (state != 7 && state != 8) break;  // same reason as a move
        b.insert(b.end(), {d.first, 0xF7, static_cast<uint8_t>((state == 7 ? x : Negate(x)) & 0xFF), 0});
        break;
      case macro::kCodeDpi: {
        uint8_t first = state == 9 ? static_cast<uint8_t>(d.first | 0x80) : state == 10 ? d.first : 0;
        b.insert(b.end(), {first, 0xF8, static_cast<uint8_t>(x & 0xFF), 0});
        break;
      }
      case macro::kCodeLed: {
        if (record.numLed == 0 || state < 13 || state > 15) break;
        if (x >= macro::kLedBlocks) break;  // no such LED block in the record
        uint8_t mode = state == 14 ? 1 : state == 15 ? 2 : 0;
        b.insert(b.end(), {d.first, 0xF9});
        fixups.push_back({b.size(), mode, copies.size()});
        b.insert(b.end(), {0, 0});
        copies.push_back(LedBlockCopy(record.ledBlocks[x]));
        break;
      }
      case macro::kCodeMedia: {
        uint8_t first = state == 11 ? d.first : state == 12 ? static_cast<uint8_t>(d.first | 0x80) : 0;
        b.insert(b.end(), {first, 0xFA, static_cast<uint8_t>(x & 0xFF), static_cast<uint8_t>(x >> 8)});
        break;
      }
      case macro::kCodeDelayZero:
      case macro::kCodeDelay:
        // The editor's delay events (253) are delays too; without this
        // their time would vanish from the mouse's copy of the macro.
        b.insert(b.end(), {d.first, 0});
        break;
      default:
        if (state == macro::kStatePress) {
          b.insert(b.end(), {static_cast<uint8_t>(d.first | 0x80), code});
        } else if (state == macro::kStateRelease) {
          b.insert(b.end(), {d.first, code});
        }
        break;
    }
    if (b.size() == before) {
      ++out.droppedEvents;
      continue;
    }
    b.insert(b.end(), d.pairs.begin(), d.pairs.end());
    ++out.eventCount;
  }

  // LED data follows the events; each event points at its copy by the
  // copy's offset from the macro's start.
  std::vector<size_t> offsets;
  for (const auto& copy : copies) {
    offsets.push_back(b.size());
    b.insert(b.end(), copy.begin(), copy.end());
  }
  for (const auto& f : fixups) {
    size_t offset = offsets[f.copy];
    if (offset > kMaxLedOffset) {
      error = "LED data of a macro lies beyond offset 0x3FFF";
      return std::nullopt;
    }
    b[f.at] = static_cast<uint8_t>(offset & 0xFF);
    b[f.at + 1] = static_cast<uint8_t>(((offset >> 8) & 0x3F) ^ (f.mode << 6));
  }
  return out;
}

std::array<uint8_t, kPerKeyEntrySize> PerKeyEntry(uint32_t keyExtra, uint16_t startAddress, int eventCount) {
  std::array<uint8_t, kPerKeyEntrySize> e{};
  e[0] = 0;  // time unit 1 ms, stored minus one
  e[1] = static_cast<uint8_t>(eventCount & 0x7F);
  e[3] = static_cast<uint8_t>(keyExtra & 0xFF);
  e[4] = static_cast<uint8_t>((keyExtra >> 8) & 0xFF);
  e[5] = static_cast<uint8_t>(startAddress & 0xFF);
  e[6] = static_cast<uint8_t>((startAddress >> 8) & 0x3F);
  e[7] = static_cast<uint8_t>((eventCount >> 7) & 0x3F);
  return e;
}

}  // namespace pelmora::device
