#include "device/mouse_apply4th.h"

#include <algorithm>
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

// What the mouse's key bytes say beside a plain function's own code.
constexpr uint8_t kDeviceConsumer = 15;   // a consumer-control usage in the key's extra
constexpr uint8_t kDeviceMacro = 13;      // the key's macro (+1: repeats while held)
constexpr uint8_t kDeviceLeftMacro = 30;  // the key's macro as a left button (+1 likewise)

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

int LedBrightnessCode(int brightness) { return std::clamp(7 - brightness, 0, 7); }

int LedSpeedCode(int speed) { return std::clamp(speed - 1, 0, 7); }

bool EncodeKey(const SlotState& slot, bool useRandomDelay, KeyCode& out) {
  const int v = slot.keyValue;
  const uint8_t held = RepeatsWhileHeld(slot) ? 1 : 0;
  out = KeyCode{};
  switch (KindOfCode(v)) {
    case CodeKind::Plain:
      out.deviceCode = static_cast<uint8_t>(v);
      break;
    case CodeKind::Media:
      out.deviceCode = kDeviceConsumer;
      out.keyExtra = ConsumerUsage(v).value_or(0);
      break;
    case CodeKind::ShortCut:
      out.deviceCode = kDeviceMacro;
      break;
    case CodeKind::LibraryMacro: {
      const bool left = slot.leftValEn == 1;
      // The program plays these itself (the mouse cannot): empty macros, and
      // random delays or click-until-release unless it is a left-button macro.
      const bool empty = !slot.macro || slot.macro->num == 0;
      const bool programPlays =
          empty || (!left && (slot.macro->rptType == macro::kClickUntilRelease || useRandomDelay));
      out.deviceCode =
          programPlays ? 0 : static_cast<uint8_t>((left ? kDeviceLeftMacro : kDeviceMacro) + held);
      break;
    }
    case CodeKind::CustomMacro:
    case CodeKind::Combination:
      out.deviceCode = static_cast<uint8_t>(kDeviceMacro + held);
      break;
    case CodeKind::Gun:
      out.deviceCode = static_cast<uint8_t>(kDeviceLeftMacro + held);
      break;
    case CodeKind::Other:
      return false;
  }
  return true;
}

void PutCapability(const DeviceFeature& feature, ApplyState& state) {
  for (int b = 0; b < 4; ++b) state.ledBlocks[b] = feature.CfgLed[b];
  state.ledBlocks[4] = feature.BootLed;
  state.devStringEnabled = feature.DEV_STRING_EN != 0;
  state.devString = feature.DEV_STRING;
  state.manuStringEnabled = feature.MANU_STRING_EN != 0;
  state.manuString = feature.MANU_STRING;
}

namespace {

// Encodes every slot's key for the device; slots whose value leaves the code
// unchanged keep the one they carry.
void EncodeKeys(ApplyState& state) {
  for (auto& profile : state.slots) {
    for (auto& slot : profile) {
      if (slot.keyValue == code::kFire) slot.keyValue = kCodeCustomMacro;
      KeyCode code;
      if (EncodeKey(slot, state.useRandomDelay, code)) {
        slot.deviceCode = code.deviceCode;
        slot.keyExtra = code.keyExtra;
      }
    }
  }
}

}  // namespace

void MouseApply4th::SetState(const ApplyState& state) {
  state_ = state;
  EncodeKeys(state_);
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
