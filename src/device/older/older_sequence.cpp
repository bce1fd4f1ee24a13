/*
 * Builds the direct commands that configure an older-family mouse for the current profile only: a
 * key report per device slot, a setting report from the fire value, four DPI-level reports sharing
 * an enable mask, and a lighting report, plus a final DPI report for family 0.
 */
#include "device/older/older_sequence.h"

#include "device/assignment_code.h"

namespace pelmora::device {
namespace {

uint8_t U8(int v) { return static_cast<uint8_t>(v & 0xFF); }

int LightingCode(int family, const ApplyState& s) {
  // Other families put the speed code in the high byte and the mode in the low, e.g. speed 3 mode
  // 2 gives 0x0302.
  if (family != 0) return s.ledMode == 13 ? 0x0703 : s.ledSpeedCode * 256 + s.ledMode;
  switch (s.ledMode) {
    case 0:
      return s.ledSpeedCode == 1 ? 0x0301 : 0;
    case 2:
      return 0x0602;
    case 13:
      return 0x0703;
    default:
      return 0;
  }
}

}  // namespace

int OlderFamilyKeyCode(int family, int v) {
  if (family != 0) {
    const bool own = (v >= code::kDisable && v <= code::kWheelUp) || v == code::kDpiUp ||
                     v == code::kDpiDown || IsLightingSwitch(v);
    return own ? v : 0;
  }
  if (v >= code::kDisable && v <= code::kForward) return v;
  if (v == code::kDoubleClick || v == code::kWheelUp) return v;
  if (IsDpiSwitch(v) || v == code::kFire || v >= code::kFirstShortcut) return 31;  // left to the program
  switch (v) {
    case code::kWebHome:
      return 10;
    case code::kPlayer:
      return 11;
    case code::kMail:
      return 12;
    case code::kVolumeUp:
      return 13;
    case code::kVolumeDown:
      return 14;
    case code::kPrevTrack:
      return 17;
    case code::kNextTrack:
      return 16;
    case code::kPlayPause:
      return 15;
    default:
      return 0;  // no function of its own on these mice
  }
}

std::vector<Report> OlderFamilySequence(int family, const ApplyState& s) {
  std::vector<Report> out;
  // An out-of-range current profile falls back to profile 0.
  const int profile = s.curProfile >= 0 && s.curProfile < kApplyProfiles ? s.curProfile : 0;
  for (int slot = 1; slot <= kDeviceSlots; ++slot)
    out.push_back(KeyAssignReport(slot, OlderFamilyKeyCode(family, s.slots[profile][slot - 1].keyValue)));

  if (family == 0) {
    out.push_back(MakeReport(cmd::kSetting, {U8(s.fireValue / 8), 0}));
  } else {
    // fireValue/16 goes high byte first, e.g. 4800 gives 300, sent as 0x01, 0x2C.
    int w = s.fireValue / 16;
    out.push_back(MakeReport(cmd::kSetting, {U8(w / 256), U8(w % 256)}));
  }
  out.push_back(MakeReport(cmd::kLedDpiBlock));

  uint8_t enables = 0;
  for (int i = 0; i < 4; ++i) enables |= s.dpi[i].enabled ? (1 << i) : 0;
  for (int i = 0; i < 4; ++i) {
    if (family == 2 || family == 3) out.push_back(MakeReport(cmd::kLedPrelude, {0, 0x20}));
    int gear = s.dpi[i].gear;
    out.push_back(
        MakeReport(cmd::kDpiLevel, {U8(s.curDpi + (gear / 16) * 64), U8(gear * 16 + 8 + i), enables}));
  }

  const int c = LightingCode(family, s);
  // The code's nibbles are rotated into one byte: 0x0302 gives 0x23.
  out.push_back(MakeReport(cmd::kLedMode, {0x7F, U8(c * 16 + c / 256), 0, 0, 0x20, 0x07}));

  if (family == 0) {
    const int level = s.curDpi >= 0 && s.curDpi < kApplyDpiLevels ? s.curDpi : 0;
    out.push_back(MakeReport(cmd::kDpiLevel, {U8(s.curDpi), U8((s.dpi[level].gear + 8) * 16 + c)}));
  }
  return out;
}

bool SendOlderFamilySequence(int family, const ApplyState& state, const hid::HandlePtr& handle) {
  if (!handle) return false;
  for (const Report& r : OlderFamilySequence(family, state)) Send(handle, r);
  return true;
}

}  // namespace pelmora::device
