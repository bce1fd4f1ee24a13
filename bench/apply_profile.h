/*
 * Builds the benchmark inputs: an observer that ignores every apply callback, generated macros,
 * and one state filling every profile, DPI level and LED colour. FullProfile seeds each macro with
 * p * 6 + k, so all 24 macros differ in length and content.
 */
#pragma once
// The profile set the apply benchmarks write: four profiles with macros on
// six buttons each and a media key, every DPI level and colour set.

#include <memory>
#include <string>

#include "device/apply_thread.h"

namespace pelmora::bench {

class QuietObserver : public device::ApplyObserver {
 public:
  void OnProgress(int) override {}
  void OnRefused(const device::ApplyOutcome&) override {}
  void OnFinished(const device::ApplyOutcome&) override {}
};

// The step count is 16 to 23, alternating macSta 1 and 2. Keys cycle from 4 to 29 and delays from
// 20 to 219. For example, seed 5 gives rptType 2 and 21 steps.
inline std::shared_ptr<macro::MacroRecord> Macro(int seed) {
  auto m = std::make_shared<macro::MacroRecord>();
  m->rptType = static_cast<uint8_t>(seed % 3);
  m->macRpt = 1;
  m->num = static_cast<uint16_t>(16 + seed % 8);
  for (int i = 0; i < m->num; ++i) {
    m->macSta[i] = static_cast<uint8_t>(i % 2 == 0 ? 1 : 2);
    m->macVal[i] = static_cast<uint8_t>(4 + (i / 2 + seed) % 26);
    m->macDly[i] = static_cast<uint16_t>(20 + (i * 53 + seed * 7) % 200);
  }
  return m;
}

inline device::ApplyState FullProfile() {
  device::ApplyState s;
  const int macroButtons[6] = {0, 2, 3, 5, 6, 9};
  for (int p = 0; p < device::kApplyProfiles; ++p) {
    // Every button first gets 1 to 5. The six macro buttons below then overwrite theirs with 50 or
    // 100.
    for (int j = 0; j < device::kMappedButtons; ++j) s.slots[p][j].keyValue = 1 + j % 5;
    for (int k = 0; k < 6; ++k) {
      device::SlotState& key = s.slots[p][macroButtons[k]];
      key.keyValue = k % 2 == 0 ? 50 : 100;
      key.macro = Macro(p * 6 + k);
    }
    s.slots[p][10].keyValue = 32;  // a media key as well
  }
  for (int i = 0; i < device::kApplyDpiLevels; ++i)
    s.dpi[i] = {true, 3 + i, device::ColourNibbles(0xFF203040u * i)};
  for (int i = 0; i < device::kApplyLedColours; ++i)
    s.ledColours[i] = {true, device::ColourNibbles(0xFF805010u + i * 0x111111u)};
  s.curProfile = 1;
  s.pollingCode = device::PollingCode(3);
  s.ledMode = 4;
  return s;
}

}  // namespace pelmora::bench
