#pragma once
// The feature-report command set: everything the program tells a device
// travels as an 8-byte feature report 7 on the configuration collection.
// Offers the report layout, the memory protocol (command 0x18) with its
// mandatory waits (block write, finish, stamp read), the single commands
// (DPI level, consumer control), the lighting reports, the older-family
// key report and the input relay used during macro playback.
//
// The waits are part of the protocol: the device drops data sent sooner.
// Every call blocks for its waits and sends synchronously.

#include <array>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <vector>

#include "device/io_error.h"
#include "hid/bus.h"

namespace pelmora::device {

inline constexpr uint8_t kFeatureReportId = 7;
inline constexpr size_t kReportLength = 8;
using Report = std::array<uint8_t, kReportLength>;

// Command byte (byte 1).
namespace cmd {
inline constexpr uint8_t kDpiLevel = 0x09;
inline constexpr uint8_t kMove = 0x0B;
inline constexpr uint8_t kKeyAssign = 0x10;
inline constexpr uint8_t kLedDpiBlock = 0x11;
inline constexpr uint8_t kSetting = 0x12;
inline constexpr uint8_t kLedMode = 0x13;
inline constexpr uint8_t kLedColor = 0x14;
inline constexpr uint8_t kKeys = 0x15;
inline constexpr uint8_t kButtons = 0x16;
inline constexpr uint8_t kConsumer = 0x17;
inline constexpr uint8_t kMemory = 0x18;
inline constexpr uint8_t kLedPrelude = 0x1C;
}  // namespace cmd

// Memory protocol sub-op (byte 2 of command 0x18).
namespace mem {
inline constexpr uint8_t kEnd = 0x00;
inline constexpr uint8_t kStage = 0x03;
inline constexpr uint8_t kRead = 0x05;
inline constexpr uint8_t kProgram = 0x09;
inline constexpr uint8_t kSave = 0x10;
}  // namespace mem

inline constexpr std::chrono::milliseconds kProgramWait{4};   // last staged byte -> program
inline constexpr std::chrono::milliseconds kEndWait{12};      // program -> end
inline constexpr std::chrono::milliseconds kSaveWait{5};      // save -> end
inline constexpr std::chrono::milliseconds kReadStepWait{2};  // between the steps of a memory read
inline constexpr std::chrono::milliseconds kRelayResetWait{10};

inline constexpr int kMaxBlockLength = 32;  // and a block never crosses a multiple of 32
inline constexpr uint16_t kStampAddress = 0x0F80;

// [7, command, params..., 0...]; params beyond six are ignored.
Report MakeReport(uint8_t command, std::initializer_list<uint8_t> params = {});
// [7, 0x18, subOp, index, address low, address high, data, lengthMinus1].
Report MemoryReport(uint8_t subOp, uint8_t index, uint16_t address, uint8_t data, uint8_t lengthMinus1);

// Sends the 8 bytes; false for a null handle or a failed transfer.
bool Send(const hid::HandlePtr& handle, const Report& report);
// Gets feature report 7 with buffer.size() bytes (zeroed, byte 0 = 7 first).
// True only for a complete answer.
bool ReadFeature(const hid::HandlePtr& handle, std::span<uint8_t> buffer);

// Memory protocol. BlockWrite sends the staged bytes, waits 4 ms, programs,
// waits 12 ms and ends; it stops at the first failed report. Refused (nothing
// sent, false) for a null handle, an empty block, more than 32 bytes or a
// block that would cross a multiple of 32.
// `why`, when given, receives the reason of a failure.
bool BlockWrite(const hid::HandlePtr& handle, uint16_t address, std::span<const uint8_t> data,
                IoError* why = nullptr);
// Reads `length` bytes of the programmed memory from `address` (same block
// rules) with the byte-select/get path: select, 2 ms, get, per byte; then
// 2 ms and end.
bool BlockRead(const hid::HandlePtr& handle, uint16_t address, size_t length, std::vector<uint8_t>& out,
               IoError* why = nullptr);
// Save, 5 ms, end; results ignored. Nothing is sent on a null handle.
void Finish(const hid::HandlePtr& handle);
// Reads the configuration stamp at 0x0F80; 0 on any failure.
uint16_t GetRandomNum(const hid::HandlePtr& handle);
// The same read, telling a failed read apart from a stamp of 0.
std::optional<uint16_t> ReadStamp(const hid::HandlePtr& handle);

// The process-wide current device handle (null = no device). Single,
// relay and lighting commands go through it.
hid::HandlePtr CurrentHandle();
void SetCurrentHandle(hid::HandlePtr handle);

// Single commands, on the current handle; false when not sent.
Report DpiLevelReport(int level, int value, int lowNibble = 0);
bool SendDpiLevel(int level, int value, int lowNibble = 0);
// Consumer-control usage of a media function code (29-39), if it has one.
std::optional<uint16_t> ConsumerUsage(int functionCode);
bool SendConsumerControl(uint16_t usage);
bool SendMediaFunction(int functionCode);

// Lighting mode parameters, in the order the report formula takes them.
struct LedModeParams {
  int p1 = 0;  // colour mask or fixed value
  int effect = 0;
  int speed = 0;
  int direction = 0;
  int p8 = 0;  // extent (LED count, level)
  int brightness = 0;
  int p11 = 0;  // 10-bit value
  int symmetry = 0;
};
Report LedModeReport(const LedModeParams& p);
// LED `led` (0-7) with the three 4-bit components a, b, c of its colour record.
Report LedColorReport(int led, int a, int b, int c);
bool SendLedMode(const LedModeParams& p);
bool SendLedColor(int led, int a, int b, int c);

// Older families: assigns function `code` to key slot `slot`.
Report KeyAssignReport(int slot, int code);

// Device-emitted input during macro playback. Keeps the six-slot list of
// held keys and the mouse button byte (set bit = released). All reports are
// built in one buffer, as the device protocol expects: the button report
// sets only bytes 1 and 3 and leaves the rest as the previous report left
// them. Nothing is sent, and nothing changes, while there is no current
// handle. One object per playback thread; not shared.
class InputRelay {
 public:
  static constexpr int kKeySlots = 6;
  static constexpr int kMoveCode = 246;
  static constexpr uint8_t kAllButtonsReleased = 0x07;
  enum ActionType { kPress = 1, kRelease = 2 };  // 3-6: movement directions

  // One macro action with code c: c < 240 keyboard key, 241-243 mouse
  // buttons, 246 movement by (x, y) in the direction of `type`, 244-255
  // others send the button report unchanged.
  void Action(int code, int type, int x = 0, int y = 0);
  // End of playback: 10 ms, all buttons released, 10 ms, no keys held.
  void Reset();
  // The older-family key report, through the same buffer.
  bool SendKeyAssign(int slot, int code);

  const std::array<uint8_t, kKeySlots>& keys() const { return keys_; }
  uint8_t buttons() const { return buttons_; }

 private:
  void SendKeys(const hid::HandlePtr& handle);
  void SendButtons(const hid::HandlePtr& handle);

  std::array<uint8_t, kKeySlots> keys_{};
  uint8_t buttons_ = kAllButtonsReleased;
  Report buffer_{kFeatureReportId};
};

}  // namespace pelmora::device
