#include "device/mouse_apply4th.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "device/apply_lock.h"
#include "device/assignment_code.h"
#include "device/capability.h"
#include "device/commands.h"
#include "device/family4/image_cache.h"
#include "device/family4/image_fields.h"
#include "log/log.h"

namespace pelmora::device {
namespace {

constexpr int kKeyValueStoredAs60 = 8;  // kept as kCodeCustomMacro

bool RepeatsWhileHeld(const SlotState& slot) {
  return slot.macro && slot.macro->rptType == macro::kCycleUntilRelease;
}

}  // namespace

int PollingCode(int rateUsb) {
  switch (rateUsb) {
    case 3:
      return 0;
    case 2:
      return 1;
    case 1:
      return 3;
    default:
      return 7;
  }
}

bool EncodeKey(const SlotState& slot, bool useRandomDelay, KeyCode& out) {
  const int v = slot.keyValue;
  const uint8_t held = RepeatsWhileHeld(slot) ? 1 : 0;
  out = KeyCode{};
  switch (KindOfCode(v)) {
    case CodeKind::Plain:
      out.deviceCode = static_cast<uint8_t>(v);
      break;
    case CodeKind::Media:
      out.deviceCode = 15;
      out.keyExtra = ConsumerUsage(v).value_or(0);
      break;
    case CodeKind::ShortCut:
      out.deviceCode = 13;
      break;
    case CodeKind::LibraryMacro: {
      const bool left = slot.leftValEn == 1;
      // The program plays these itself (the mouse cannot): empty macros, and
      // random delays or click-until-release unless it is a left-button macro.
      const bool empty = !slot.macro || slot.macro->num == 0;
      const bool programPlays =
          empty || (!left && (slot.macro->rptType == macro::kClickUntilRelease || useRandomDelay));
      out.deviceCode = programPlays ? 0 : static_cast<uint8_t>((left ? 30 : 13) + held);
      break;
    }
    case CodeKind::CustomMacro:
    case CodeKind::Combination:
      out.deviceCode = static_cast<uint8_t>(13 + held);
      break;
    case CodeKind::Gun:
      out.deviceCode = static_cast<uint8_t>(30 + held);
      break;
    case CodeKind::Other:
      return false;
  }
  return true;
}

void MouseApply4th::SetCapability(const DeviceFeature& feature) {
  for (int b = 0; b < 4; ++b) state_.ledBlocks[b] = feature.CfgLed[b];
  state_.ledBlocks[4] = feature.BootLed;
  state_.devStringEnabled = feature.DEV_STRING_EN != 0;
  state_.devString = feature.DEV_STRING;
  state_.manuStringEnabled = feature.MANU_STRING_EN != 0;
  state_.manuString = feature.MANU_STRING;
}

void MouseApply4th::SetConfig(const ApplySettings& s) {
  useRandomDelay_ = s.useRandomDelay;
  state_.curProfile = s.curProfile;
  for (int j = 0; j < kMappedButtons; ++j) {
    const int slot = s.keyMap[j];
    if (slot < 1 || slot > kDeviceSlots) continue;  // the button drives no device key
    for (int p = 0; p < kApplyProfiles; ++p) {
      const KeySetting& key = s.keys[p][j];
      SlotState& target = state_.slots[p][slot - 1];
      target.keyValue = key.keyValue == kKeyValueStoredAs60 ? kCodeCustomMacro : key.keyValue;
      target.leftValEn = key.leftValEn;
      target.macCorIndex = key.macCorIndex;
      target.grpGuid = key.grpGuid;
      target.macGuid = key.macGuid;
      target.macro = key.macro;
    }
  }
  for (auto& profile : state_.slots) {
    for (auto& slot : profile) {
      KeyCode code;
      if (EncodeKey(slot, useRandomDelay_, code)) {
        slot.deviceCode = code.deviceCode;
        slot.keyExtra = code.keyExtra;
      }
    }
  }

  state_.curDpi = s.curDpi;
  state_.pollingCode = PollingCode(s.rateUsb);
  state_.fireValue = s.fireValue;
  for (int i = 0; i < kApplyDpiLevels; ++i) {
    state_.dpi[i].enabled = s.dpi[i].enabled != 0;
    state_.dpi[i].gear = std::atoi(s.dpi[i].gearText.c_str());
    state_.dpi[i].colour = ColourNibbles(s.dpi[i].colour);
  }
  state_.ledMode = s.ledMode;
  // Out-of-range values would spill into neighbouring bit fields.
  state_.ledBrightnessCode = std::clamp(7 - s.brightness, 0, 7);
  state_.ledSpeedCode = std::clamp(s.speed - 1, 0, 7);
  state_.symmetry = s.symmetry;
  state_.direction = s.direction;
  state_.ledForCfg = s.ledForCfg != 0;
  for (int i = 0; i < kApplyLedColours; ++i) {
    state_.ledColours[i].enabled = s.ledColours[i].enabled != 0;
    state_.ledColours[i].colour = ColourNibbles(s.ledColours[i].colour);
  }
}

bool MouseApply4th::LedQuickWrite(const hid::HandlePtr& handle, const std::string& imageCacheKey) const {
  std::lock_guard<std::mutex> lock(ApplyLock());
  ConfigImage image;
  PutSettingsBytes(state_, image);
  // The bytes of the lighting's fields (the DPI colours share theirs), in
  // blocks of at most 8 that never cross a multiple of 8.
  static constexpr Field kLighting[] = {
      Field::LedSpeed,
      Field::LedModeLow,
      Field::CL,
      Field::LedEnableMask,
      Field::LedMaskMarker,
      Field::DpiColours,
      Field::LedColours,
      Field::CM,
      Field::CN,
      Field::LedModeHigh,
      Field::COMinusOne,
      Field::Direction,
      Field::Symmetry,
      Field::CP,
      Field::Led6Green,
      Field::Led6Red,
      Field::Led6Blue,
      Field::Brightness,
      Field::CQ,
  };
  constexpr int kQuickBlockLength = 8;
  ConfigImage lighting;
  for (Field f : kLighting)
    for (int a = FieldOf(f).FirstByte(); a <= FieldOf(f).LastByte(); ++a)
      lighting[static_cast<uint16_t>(a)] = image.at(static_cast<uint16_t>(a));
  bool ok = true;
  ConfigImage written;
  for (const Block& block : SplitBlocks(lighting, kQuickBlockLength)) {
    IoError why;
    if (!BlockWrite(handle, block.address, block.data, &why)) {
      log::Error("LED quick write: block at 0x%04X: %s", block.address, why.Text().c_str());
      ok = false;
      break;
    }
    for (size_t i = 0; i < block.data.size(); ++i)
      written[static_cast<uint16_t>(block.address + i)] = block.data[i];
  }
  Finish(handle);
  const ImageCache cache(imageCacheKey);
  if (ok)
    cache.Patch(written);
  else
    cache.Forget();
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return ok;
}

}  // namespace pelmora::device
