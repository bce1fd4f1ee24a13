#pragma once
// What a button's assignment code stands for, in one place for the profile,
// the apply and the event listener:
//   0-28 plain functions, the device code being the value
//   29-39 media functions (a consumer-control usage)
//   40-48 predefined shortcut macros
//   50 a macro of the library, 60 the first custom macro (8 is stored as 60)
//   100 the key's recorded combination, 150 + n gun macro n
// Other values (49, 51-59, 61-99, 101-149) have no meaning of their own.

namespace pelmora::device {

// The functions by name, as the key-name table lists them ("mkey_itm_NN_...").
namespace code {
inline constexpr int kDisable = 0;
inline constexpr int kLeftClick = 1;
inline constexpr int kRightClick = 2;
inline constexpr int kMiddleClick = 3;
inline constexpr int kBack = 4;
inline constexpr int kForward = 5;
inline constexpr int kDpiLoop = 6;
inline constexpr int kDoubleClick = 7;
inline constexpr int kFire = 8;  // stored as kCodeCustomMacro
inline constexpr int kWheelUp = 9;
inline constexpr int kWheelDown = 10;
inline constexpr int kDpiUp = 11;
inline constexpr int kDpiDown = 12;
inline constexpr int kWheelLeft = 13;
inline constexpr int kWheelRight = 14;
inline constexpr int kTripleClick = 15;
inline constexpr int kLedOnOff = 16;
inline constexpr int kLedMode = 21;
inline constexpr int kProfileLoop = 23;
inline constexpr int kProfileUp = 24;
inline constexpr int kProfileDown = 25;
inline constexpr int kRateLoop = 26;
inline constexpr int kLastPlain = 28;

inline constexpr int kWebHome = 29;
inline constexpr int kPlayer = 30;
inline constexpr int kMail = 31;
inline constexpr int kVolumeUp = 32;
inline constexpr int kVolumeDown = 33;
inline constexpr int kPrevTrack = 34;
inline constexpr int kNextTrack = 35;
inline constexpr int kMute = 36;
inline constexpr int kPlayPause = 37;
inline constexpr int kCalculator = 38;
inline constexpr int kStop = 39;
inline constexpr int kFirstMedia = kWebHome;
inline constexpr int kLastMedia = kStop;

inline constexpr int kCopy = 40;  // entry 0 of the shortcut macro list
inline constexpr int kSelectAll = 44;
inline constexpr int kShowDesktop = 47;  // the last item of the shortcut list
inline constexpr int kFirstShortcut = kCopy;
inline constexpr int kLastShortcut = 48;
}  // namespace code

inline constexpr int kCodeMacro = 50;
inline constexpr int kCodeCustomMacro = 60;
inline constexpr int kCodeCombination = 100;
inline constexpr int kCodeGunBase = 150;

enum class CodeKind { Plain, Media, ShortCut, LibraryMacro, CustomMacro, Combination, Gun, Other };

constexpr CodeKind KindOfCode(int c) {
  if (c >= code::kDisable && c <= code::kLastPlain) return CodeKind::Plain;
  if (c >= code::kFirstMedia && c <= code::kLastMedia) return CodeKind::Media;
  if (c >= code::kFirstShortcut && c <= code::kLastShortcut) return CodeKind::ShortCut;
  if (c == kCodeMacro) return CodeKind::LibraryMacro;
  if (c == kCodeCustomMacro) return CodeKind::CustomMacro;
  if (c == kCodeCombination) return CodeKind::Combination;
  if (c >= kCodeGunBase) return CodeKind::Gun;
  return CodeKind::Other;
}

// Macros the program plays itself unless the mouse is given them.
constexpr bool IsSoftwareMacro(int c) {
  return KindOfCode(c) == CodeKind::LibraryMacro || KindOfCode(c) == CodeKind::Gun;
}

// The functions that change the DPI level on the mouse.
constexpr bool IsDpiSwitch(int c) { return c == code::kDpiLoop || c == code::kDpiUp || c == code::kDpiDown; }

// The functions that change the lighting on the mouse.
constexpr bool IsLightingSwitch(int c) { return c == code::kLedOnOff || c == code::kLedMode; }

// After a press of these the mouse may hold another profile: the profile
// keys, the polling-rate key and 22, which no list offers but which the
// listener has always counted among them. The listener asks which one.
inline constexpr int kFirstProfileSwitch = 22;
constexpr bool IsProfileSwitch(int c) { return c >= kFirstProfileSwitch && c <= code::kRateLoop; }

}  // namespace pelmora::device
