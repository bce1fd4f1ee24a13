/*
 * Drives the sound-reactive lighting one step at a time. Step picks a pattern by mode and band,
 * sends LED effect reports through out_ and pauses with Wait between them; a false Wait ends the
 * step early. The previous band, the flash toggle and the colour cycle carry over from step to
 * step and shape the next one. scratch_ keeps per-DPI-level colours: SetLighting seeds them and
 * ColourStep overwrites them. Restore sends the stored colour and effect back, then saves the
 * device memory and ends it after a hold.
 */
#include "sound/mode_steps.h"

#include <algorithm>

namespace pelmora::sound {

namespace {
constexpr uint8_t kDpiColourCommand = 0x14;
constexpr int kNarrowRange = 16363;  // 0x3FEB
constexpr int kRestoreRange = 0x3FF;
constexpr int kRestoreExtent = 7;
constexpr int kPaceMs = 480;
constexpr int kFallOffMs = 392;
constexpr int kFillMs = 87;
constexpr int kQuietMs = 240;
constexpr int kSaveSettleMs = 100;
}  // namespace

void ModeSteps::SetLighting(const profile::SoundLightingCopy& lighting) {
  lighting_ = lighting;
  // Each of a level's three colour entries gets that level's dpiLevels value, so Restore before
  // any ColourStep sends that configured value back.
  for (size_t level = 0; level < scratch_.size(); ++level) scratch_[level].fill(lighting.dpiLevels[level]);
}

// Modes other than 2, 3 and 4 do nothing.
void ModeSteps::Step(int mode, int band, int newestLevel) {
  switch (mode) {
    case 2:
      LevelBar(band, newestLevel);
      break;
    case 3:
      AlternatingFlash(band);
      break;
    case 4:
      SpeedByLoudness(band);
      break;
    default:
      break;
  }
}

void ModeSteps::LevelBar(int band, int newestLevel) {
  const Effect stopped{.effect = 9, .speed = 1, .direction = 1, .p8 = 11, .brightness = 3};
  // Fall-off from the previous band, one LED at a time.
  const int previous = previousBand_;
  if (previous >= 2) {
    // The fall-off is spread over 392 ms: from band 5, each of the six LED steps 5 down to 0 waits
    // 392 / 4 = 98 ms.
    const int wait = kFallOffMs / (previous - 1);
    for (int k = previous; k >= 0; --k) {
      SendEffect({.effect = 6, .speed = 1, .direction = 1, .p8 = k});
      if (!Wait(wait)) {
        SendEffect(stopped);
        return;
      }
    }
  }
  // Fill up to the new band.
  if (band > 0) {
    // Example: band 3 waits 87 / 3 = 29 ms once before the loop and once before each of its three
    // LEDs.
    const int step = kFillMs / band;
    bool running = Wait(step);
    for (int i = 0; i < band && running; ++i) {
      running = Wait(step);
      if (running) {
        // While the band is below ledCount_ - 1, the index i is sent; from there on, every step
        // sends ledCount_.
        SendEffect({.effect = 6, .speed = 1, .direction = 1, .p8 = band < ledCount_ - 1 ? i : ledCount_});
        running = !out_.Stopping();
      }
    }
    if (!running) {
      SendEffect(stopped);
      return;
    }
    // Bands above 6 pause one step more. A stop here returns without the stopped effect and leaves
    // previousBand_ unchanged.
    if (band > 6 && !Wait(step)) return;
  }
  // Stored only after a completed fill, so an interrupted fill leaves the older band for the next
  // fall-off.
  previousBand_ = band;
  // At near silence (level 0 or 1, or band 0), sends effect 13 over all LEDs and then effect 6 at
  // 0, 240 ms apart.
  if (newestLevel <= 1 || band <= 0) {
    if (!Wait(kQuietMs)) return;
    SendEffect({.effect = 13, .speed = 2, .direction = 0, .p8 = ledCount_, .p11 = kNarrowRange});
    if (!Wait(kQuietMs)) return;
    SendEffect({.effect = 6, .speed = 1, .direction = 1, .p8 = 0});
  }
}

void ModeSteps::AlternatingFlash(int band) {
  const int p8 = ledCount_;
  if (band > 0) {
    if (toggle_) {
      SendEffect({.effect = 13, .speed = 2, .p8 = p8, .p11 = kNarrowRange});
      // The pause shortens as the band rises: band 1 waits 480 / 2 = 240 ms, band 11 waits 480 /
      // 12 = 40 ms.
      if (!Wait(kPaceMs / (band + 1))) return;
      toggle_ = false;
    } else {
      SendEffect({.effect = 2, .speed = 2, .p8 = p8});
      if (!Wait(kPaceMs / (band + 1))) return;
      // The colour advances only after the effect-2 half completes. A stopped wait returns before
      // this point with toggle_ unchanged, so the next step repeats that half.
      ColourStep(3);
      toggle_ = true;
    }
  } else if (toggle_) {
    SendEffect({.effect = 2, .speed = 2, .p8 = p8, .brightness = 4});
    if (!Wait(kPaceMs)) return;
    toggle_ = false;
    ColourStep(3);
  } else {
    SendEffect({.effect = 13, .speed = 2, .p8 = p8, .brightness = 3});
    if (!Wait(kPaceMs)) return;
    toggle_ = true;
  }
}

void ModeSteps::SpeedByLoudness(int band) {
  if (band <= 0) {
    SendEffect({.effect = 4, .p8 = ledCount_, .brightness = 3, .symmetry = 1});
    return;
  }
  // (speed, brightness) for bands 1 to 7; louder bands share the last pair.
  static constexpr std::array<std::pair<int, int>, 7> kPace = {
      {{0, 2}, {1, 2}, {1, 1}, {2, 1}, {3, 0}, {4, 0}, {5, 1}}};
  // Band 3 gives speed 1 and brightness 1; bands 7 to 11 all give speed 5 and brightness 1.
  const auto [speed, brightness] = kPace[static_cast<size_t>(std::min(band, 7) - 1)];
  SendEffect({.effect = 8, .speed = speed, .p8 = ledCount_, .brightness = brightness});
}

void ModeSteps::ColourStep(int mode) {
  static constexpr std::array<std::array<int, 3>, 4> kCycle = {{{15, 0, 0}, {0, 0, 15}, {15, 15, 0}, {15, 0, 15}}};
  std::array<int, 3> abc = {15, 0, 15};
  if (mode == 3) {
    abc = kCycle[static_cast<size_t>(cycle_)];
    // Mode 3 walks the four triples in order and wraps after the fourth; any other mode uses 15,
    // 0, 15.
    cycle_ = (cycle_ + 1) % 4;
  }
  // currentDpi is clamped to 0-5 before indexing scratch_, so an out-of-range value colours level
  // 0 or 5.
  const int level = std::clamp(lighting_.currentDpi, 0, 5);
  scratch_[static_cast<size_t>(level)] = abc;
  SendDpiColour(level, abc[0], abc[1], abc[2]);
}

void ModeSteps::Restore(const profile::SoundLightingCopy& latest) {
  const int level = std::clamp(latest.currentDpi, 0, 5);
  const auto& s = scratch_[static_cast<size_t>(level)];
  SendDpiColour(level, s[0], s[1], s[2]);
  SendEffect({.p1 = latest.colourEnableMask,
              .effect = latest.mode,
              .speed = latest.speed,
              .direction = latest.direction,
              .p8 = kRestoreExtent,
              .brightness = latest.brightness,
              .p11 = kRestoreRange,
              .symmetry = latest.symmetry});
  // The holds space the sequence: effect, a 100 ms hold, save, a kSaveWait hold, then end.
  out_.Hold(std::chrono::milliseconds(kSaveSettleMs));
  SendMemory(device::mem::kSave);
  out_.Hold(device::kSaveWait);
  SendMemory(device::mem::kEnd);
}

bool ModeSteps::SendEffect(const Effect& e) {
  report_ = device::LedModeReport({.p1 = e.p1,
                                   .effect = e.effect,
                                   .speed = e.speed,
                                   .direction = e.direction,
                                   .p8 = e.p8,
                                   .brightness = e.brightness,
                                   .p11 = e.p11,
                                   .symmetry = e.symmetry});
  return out_.Send(report_);
}

bool ModeSteps::SendDpiColour(int level, int a, int b, int c) {
  // Only bytes 0-3 are rewritten; the rest of report_ keeps the last report sent. Example: level 2
  // with a = 15 packs byte 2 as 2 * 32 + 15 = 79, and b = 15, c = 0 packs byte 3 as 240.
  report_[0] = device::kFeatureReportId;
  report_[1] = kDpiColourCommand;
  report_[2] = static_cast<uint8_t>(level * 32 + a);
  report_[3] = static_cast<uint8_t>(b * 16 + c);
  return out_.Send(report_);
}

bool ModeSteps::SendMemory(uint8_t subOp) {
  report_ = device::MakeReport(device::cmd::kMemory, {subOp});
  return out_.Send(report_);
}

}  // namespace pelmora::sound
