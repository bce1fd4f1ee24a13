#pragma once
// One macro's content: a fixed-size record copied by value between the
// library, the editor, the recorder, the software player and the device
// download, plus the rules that classify its events.

#include <array>
#include <cstdint>

namespace pelmora::macro {

inline constexpr int kMaxEvents = 275;     // event slots of a record
inline constexpr int kMaxXYMoves = 50;     // XY-move events one macro may hold
inline constexpr int kMaxRecorded = 200;   // events one recording may produce
inline constexpr int kNameBlockUnits = 30; // UTF-16 units of the legacy name block
inline constexpr int kLedBlocks = 5;
inline constexpr int kExtBlocks = 6;        // data blocks of code 251
inline constexpr int kBlockBytes = 68;

// Event codes above the keyboard usages.
inline constexpr uint8_t kCodeDelayZero = 0;
inline constexpr uint8_t kCodeLeftButton = 241;
inline constexpr uint8_t kCodeMiddleButton = 242;
inline constexpr uint8_t kCodeRightButton = 243;
inline constexpr uint8_t kCodeXY = 246;
inline constexpr uint8_t kCodeWheel = 247;
inline constexpr uint8_t kCodeDpi = 248;
inline constexpr uint8_t kCodeLed = 249;
inline constexpr uint8_t kCodeMedia = 250;
inline constexpr uint8_t kCode251 = 251;
inline constexpr uint8_t kCodeDelay = 253;

inline constexpr uint8_t kStatePress = 1;
inline constexpr uint8_t kStateRelease = 2;

// Cycle modes (rptType).
inline constexpr uint8_t kCycleTimes = 0;
inline constexpr uint8_t kCycleUntilClick = 1;
inline constexpr uint8_t kCycleUntilRelease = 2;
inline constexpr uint8_t kClickUntilRelease = 5;

enum class EventKind { kDelay, kMouseButton, kXY, kWheel, kDpi, kLed, kMedia, k251, kKey };

EventKind KindOf(uint8_t code);

struct MacroEvent {
  uint8_t state = 0;
  uint8_t code = 0;
  uint16_t ext0 = 0;
  uint16_t ext1 = 0;
  uint16_t delay = 0;
  bool operator==(const MacroEvent&) const = default;
};

struct MacroRecord {
  std::array<char16_t, kNameBlockUnits> nameBlock{};  // legacy import only
  uint8_t rptType = 0;
  uint16_t macRpt = 0;
  uint16_t num = 0;
  uint16_t numXY = 0;
  uint16_t numWhl = 0;
  uint16_t numCpi = 0;
  uint16_t numMedia = 0;
  uint8_t numLed = 0;
  uint8_t num251 = 0;
  uint8_t YStepEn = 0;
  uint8_t YStep = 0;
  std::array<uint8_t, 4> reserved{};
  std::array<uint8_t, kMaxEvents> macSta{};
  std::array<uint8_t, kMaxEvents> macVal{};
  std::array<std::array<uint16_t, 2>, kMaxEvents> extVal{};
  std::array<uint16_t, kMaxEvents> macDly{};
  std::array<std::array<uint8_t, kBlockBytes>, kLedBlocks> ledBlocks{};
  std::array<std::array<uint8_t, kBlockBytes + 1>, kExtBlocks> extBlocks{};

  bool operator==(const MacroRecord&) const = default;

  MacroEvent Event(int i) const;
  void SetEvent(int i, const MacroEvent& e);
  void ClearSlot(int i);
  // Number of events in use whose code has the given kind.
  int CountKind(EventKind kind) const;
  // Sets every per-kind counter from the events in use.
  void Recount();
  // The counter that belongs to a kind, or null for uncounted kinds.
  uint16_t Counter(EventKind kind) const;
  void AdjustCounter(EventKind kind, int delta);
};

}  // namespace pelmora::macro
