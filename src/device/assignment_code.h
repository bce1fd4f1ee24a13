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

inline constexpr int kCodeMacro = 50;
inline constexpr int kCodeCustomMacro = 60;
inline constexpr int kCodeCombination = 100;
inline constexpr int kCodeGunBase = 150;

enum class CodeKind { Plain, Media, ShortCut, LibraryMacro, CustomMacro, Combination, Gun, Other };

constexpr CodeKind KindOfCode(int code) {
  if (code >= 0 && code <= 28) return CodeKind::Plain;
  if (code >= 29 && code <= 39) return CodeKind::Media;
  if (code >= 40 && code <= 48) return CodeKind::ShortCut;
  if (code == kCodeMacro) return CodeKind::LibraryMacro;
  if (code == kCodeCustomMacro) return CodeKind::CustomMacro;
  if (code == kCodeCombination) return CodeKind::Combination;
  if (code >= kCodeGunBase) return CodeKind::Gun;
  return CodeKind::Other;
}

// Macros the program plays itself unless the mouse is given them.
constexpr bool IsSoftwareMacro(int code) {
  return KindOfCode(code) == CodeKind::LibraryMacro || KindOfCode(code) == CodeKind::Gun;
}

}  // namespace pelmora::device
