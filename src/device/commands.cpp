/*
 * Builds the protocol's 8-byte feature reports and sends them. BlockWrite, BlockRead, Finish and
 * ReadStamp run the memory protocol as fixed runs of stage, program, read and end reports with
 * sleeps between them. They report failure as false, nullopt or an IoError naming the step. The
 * single commands, the lighting senders and InputRelay take the device from one process-wide
 * atomic slot that SetCurrentHandle fills. InputRelay keeps the held keys and the button byte
 * across calls and builds every report in one reused buffer.
 */
#include "device/commands.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "device/answers.h"
#include "device/assignment_code.h"
#include "log/log.h"

namespace pelmora::device {

namespace {

uint8_t Low(uint16_t v) { return static_cast<uint8_t>(v & 0xFF); }
uint8_t High(uint16_t v) { return static_cast<uint8_t>(v >> 8); }
uint8_t Byte(int v) { return static_cast<uint8_t>(v & 0xFF); }

// A function-local static, created on first use and shared by every caller. CurrentHandle and
// SetCurrentHandle load and store it atomically.
std::atomic<hid::HandlePtr>& CurrentSlot() {
  static std::atomic<hid::HandlePtr> slot;
  return slot;
}

struct MediaUsage {
  int functionCode;
  uint16_t usage;
};

// Key-function codes of the media functions and their consumer-page usages.
constexpr MediaUsage kMediaUsages[] = {
    {code::kWebHome, 0x0223},     // home
    {code::kPlayer, 0x0183},      // media player
    {code::kMail, 0x018A},        // mail
    {code::kVolumeUp, 0x00E9},    // volume up
    {code::kVolumeDown, 0x00EA},  // volume down
    {code::kPrevTrack, 0x00B6},   // previous track
    {code::kNextTrack, 0x00B5},   // next track
    {code::kMute, 0x00E2},        // mute
    {code::kPlayPause, 0x00CD},   // play / pause
    {code::kCalculator, 0x0192},  // calculator
    {code::kStop, 0x00B7},        // stop
};

}  // namespace

// Byte 0 is the report id, byte 1 the command, and the parameters start at byte 2; unused bytes
// stay zero. For example, MakeReport(0x17, {0x00, 0xE9}) gives [7, 0x17, 0x00, 0xE9, 0, 0, 0, 0].
Report MakeReport(uint8_t command, std::initializer_list<uint8_t> params) {
  Report r{};
  r[0] = kFeatureReportId;
  r[1] = command;
  size_t i = 2;
  for (uint8_t p : params) {
    if (i >= r.size()) break;
    r[i++] = p;
  }
  return r;
}

Report MemoryReport(uint8_t subOp, uint8_t index, uint16_t address, uint8_t data, uint8_t lengthMinus1) {
  // The address goes low byte first, so 0x0F80 puts 0x80 in byte 4 and 0x0F in byte 5.
  return MakeReport(cmd::kMemory, {subOp, index, Low(address), High(address), data, lengthMinus1});
}

bool Send(const hid::HandlePtr& handle, const Report& report) {
  errno = 0;  // a failure leaves its own reason here
  return handle && handle->SetFeature(report);
}

bool ReadFeature(const hid::HandlePtr& handle, std::span<uint8_t> buffer) {
  if (!handle || buffer.empty()) return false;
  // The buffer is zeroed first so nothing from an earlier answer survives. A short or failed
  // answer gives false.
  std::fill(buffer.begin(), buffer.end(), 0);
  buffer[0] = kFeatureReportId;
  return handle->GetFeature(buffer) == static_cast<int>(buffer.size());
}

namespace {

// A block the device would program (or read) at the wrong place.
bool BlockFits(uint16_t address, size_t n) {
  // The block's offset inside its 32-byte row plus its length may not pass 32. At 0x001E two bytes
  // fit (30 + 2 = 32), but three do not. Empty blocks are refused too.
  return n >= 1 && n <= static_cast<size_t>(kMaxBlockLength) &&
         address % kMaxBlockLength + n <= kMaxBlockLength;
}

bool Fail(IoError* why, int error, std::string step) {
  if (why) *why = IoError{error, std::move(step)};
  return false;
}

}  // namespace

bool BlockWrite(const hid::HandlePtr& handle, uint16_t address, std::span<const uint8_t> data, IoError* why) {
  if (!handle) return Fail(why, ENODEV, "no device");
  const size_t n = data.size();
  if (!BlockFits(address, n)) {
    if (n > 0) log::Error("block write refused: %zu bytes at 0x%04X cross a 32-byte boundary", n, address);
    return Fail(why, EINVAL, "block refused");
  }
  // Every staged and program report carries the last index n - 1, for example 31 for a 32-byte
  // block.
  const auto last = static_cast<uint8_t>(n - 1);
  for (size_t i = 0; i < n; ++i)
    if (!Send(handle, MemoryReport(mem::kStage, static_cast<uint8_t>(i), address, data[i], last)))
      return Fail(why, FailureErrno(), "staging byte " + std::to_string(i));
  std::this_thread::sleep_for(kProgramWait);
  if (!Send(handle, MemoryReport(mem::kProgram, 0, address, 0, last)))
    return Fail(why, FailureErrno(), "programming");
  std::this_thread::sleep_for(kEndWait);
  if (!Send(handle, MemoryReport(mem::kEnd, 0, address, 0, 0))) return Fail(why, FailureErrno(), "ending");
  return true;
}

bool BlockRead(const hid::HandlePtr& handle, uint16_t address, size_t length, std::vector<uint8_t>& out,
               IoError* why) {
  // Cleared first, so after a failure it holds only the bytes read before the failing step.
  out.clear();
  if (!handle) return Fail(why, ENODEV, "no device");
  if (!BlockFits(address, length)) return Fail(why, EINVAL, "block refused");
  const auto last = static_cast<uint8_t>(length - 1);
  for (size_t i = 0; i < length; ++i) {
    if (!Send(handle, MemoryReport(mem::kRead, static_cast<uint8_t>(i), address, 0, last)))
      return Fail(why, FailureErrno(), "selecting byte " + std::to_string(i));
    std::this_thread::sleep_for(kReadStepWait);
    std::array<uint8_t, kReportLength> answer{};
    answer[0] = kFeatureReportId;
    // Cleared so that any errno seen after a failed GetFeature was set by that call.
    errno = 0;
    if (handle->GetFeature(answer) != static_cast<int>(answer.size()))
      return Fail(why, FailureErrno(), "reading byte " + std::to_string(i));
    out.push_back(answer[1]);
  }
  std::this_thread::sleep_for(kReadStepWait);
  if (!Send(handle, MemoryReport(mem::kEnd, 0, address, 0, 0))) return Fail(why, FailureErrno(), "ending");
  return true;
}

// Saves with address 0, then ends. Both results are ignored, so a failure here never reaches the
// caller.
void Finish(const hid::HandlePtr& handle) {
  if (!handle) return;
  Send(handle, MemoryReport(mem::kSave, 0, 0, 0, 0));
  std::this_thread::sleep_for(kSaveWait);
  Send(handle, MemoryReport(mem::kEnd, 0, 0, 0, 0));
}

// A failed read and a stamp of 0 give the same result here.
uint16_t GetRandomNum(const hid::HandlePtr& handle) { return ReadStamp(handle).value_or(0); }

std::optional<uint16_t> ReadStamp(const hid::HandlePtr& handle) {
  if (!handle) return std::nullopt;
  // Every step runs even after a failure, so the device always sees the
  // closing end; any failure still makes the result 0.
  bool ok = true;
  for (uint8_t i = 0; i < 2; ++i) {
    // Stages indexes 0 and 1 at 0x0F80 with data 0 and length-minus-one 1, and ends. It then
    // selects and gets each index in turn.
    ok &= Send(handle, MemoryReport(mem::kStage, i, kStampAddress, 0x00, 0x01));
    std::this_thread::sleep_for(kReadStepWait);
  }
  std::this_thread::sleep_for(kReadStepWait);
  ok &= Send(handle, MemoryReport(mem::kEnd, 0, kStampAddress, 0, 0));
  StampAnswer answers[2];
  for (uint8_t i = 0; i < 2; ++i) {
    ok &= Send(handle, MemoryReport(mem::kRead, i, kStampAddress, 0, 0x01));
    std::this_thread::sleep_for(kReadStepWait);
    answers[i].bytes[0] = kFeatureReportId;
    // The byte count or failure value from GetFeature is stored unchecked. DecodeStamp receives
    // both raw answers together with their counts.
    answers[i].count = handle->GetFeature(answers[i].bytes);
  }
  std::this_thread::sleep_for(kReadStepWait);
  ok &= Send(handle, MemoryReport(mem::kEnd, 0, 0, 0, 0));
  const std::optional<uint16_t> stamp = DecodeStamp(answers[0], answers[1]);
  return ok ? stamp : std::nullopt;
}

hid::HandlePtr CurrentHandle() { return CurrentSlot().load(); }

void SetCurrentHandle(hid::HandlePtr handle) { CurrentSlot().store(std::move(handle)); }

Report DpiLevelReport(int level, int value, int lowNibble) {
  // Byte 3 is (value + 8) * 16 + lowNibble, cut to 8 bits. Value 2 with low nibble 0 gives 0xA0,
  // and value -8 gives 0.
  return MakeReport(cmd::kDpiLevel, {Byte(level), Byte((value + 8) * 16 + lowNibble)});
}

bool SendDpiLevel(int level, int value, int lowNibble) {
  return Send(CurrentHandle(), DpiLevelReport(level, value, lowNibble));
}

std::optional<uint16_t> ConsumerUsage(int functionCode) {
  for (const auto& m : kMediaUsages)
    if (m.functionCode == functionCode) return m.usage;
  return std::nullopt;
}

bool SendConsumerControl(uint16_t usage) {
  // The usage goes high byte first, unlike memory addresses, so 0x0223 gives 0x02, 0x23.
  return Send(CurrentHandle(), MakeReport(cmd::kConsumer, {High(usage), Low(usage)}));
}

bool SendMediaFunction(int functionCode) {
  const auto usage = ConsumerUsage(functionCode);
  return usage && SendConsumerControl(*usage);
}

Report LedModeReport(const LedModeParams& p) {
  // Bit 3 of effect lands in bit 7 of byte 6, and p11 bits 8-9 land in its bits 0-1. For example,
  // effect 9, speed 3 and p11 700 give byte 3 = (17 * 16 | 3) & 0xFF = 0x13, byte 6 = 128 | 2 =
  // 0x82 and byte 7 = 0xBC. In byte 4, p8 is added rather than ORed.
  return MakeReport(cmd::kLedMode, {
                                       Byte(p.p1 - 128),
                                       Byte(((p.effect + 8) * 16) | (p.speed & 7)),
                                       Byte(((p.symmetry * 64) | ((p.direction * 16) & 0x3F)) + p.p8),
                                       Byte(p.brightness & 7),
                                       Byte(((p.effect >> 3) * 128) | ((p.p11 / 256) & 3)),
                                       Byte(p.p11),
                                   });
}

Report LedColorReport(int led, int a, int b, int c) {
  // Byte 2 is led * 32 + b and byte 3 is a * 16 + c. For example, led 2, a 3, b 5 and c 10 give
  // 0x45 and 0x3A.
  return MakeReport(cmd::kLedColor, {Byte(led * 32 + b), Byte(a * 16 + c)});
}

bool SendLedMode(const LedModeParams& p) { return Send(CurrentHandle(), LedModeReport(p)); }

bool SendLedColor(int led, int a, int b, int c) {
  return Send(CurrentHandle(), LedColorReport(led, a, b, c));
}

Report KeyAssignReport(int slot, int code) { return MakeReport(cmd::kKeyAssign, {Byte(slot), Byte(code)}); }

void InputRelay::Action(int code, int type, int x, int y) {
  const hid::HandlePtr handle = CurrentHandle();
  if (!handle) return;
  if (code == kMoveCode) {
    int dx = 0, dy = 0;
    switch (type) {
      case 3:
        dx = -x, dy = y;
        break;
      case 4:
        dx = -x, dy = -y;
        break;
      case 5:
        dx = x, dy = y;
        break;
      case 6:
        dx = x, dy = -y;
        break;
      default:
        break;
    }
    // Sent as 16-bit two's complement, high byte first. Type 3 with x 5 and y 2 gives dx -5 and dy
    // 2, sent as 0xFF 0xFB and 0x00 0x02. Types outside 3-6 send a zero move.
    const auto ux = static_cast<uint16_t>(dx), uy = static_cast<uint16_t>(dy);
    // This rewrites the whole buffer, so the next button report carries this report's bytes 2 and
    // 4-7.
    buffer_ = MakeReport(cmd::kMove, {High(ux), Low(ux), High(uy), Low(uy), 0, 0});
    Send(handle, buffer_);
    return;
  }
  if (code < 240) {
    const auto key = static_cast<uint8_t>(code);
    if (type == kPress) {
      // With all six slots held, a new press is dropped, but the key report is still sent.
      auto empty = std::find(keys_.begin(), keys_.end(), 0);
      if (empty != keys_.end()) *empty = key;
    } else if (type == kRelease) {
      auto held = std::find(keys_.begin(), keys_.end(), key);
      if (held != keys_.end()) {
        // Removes the first match and closes the gap: releasing 5 from {4, 5, 6, 0, 0, 0} leaves
        // {4, 6, 0, 0, 0, 0}.
        std::move(held + 1, keys_.end(), held);
        keys_.back() = 0;
      }
      keys_[5] = 0;
    }
    SendKeys(handle);
    return;
  }
  // Code 240 and codes above 255 reach no branch and send nothing. Only 241, 242 and 243 map to a
  // bit (0x01, 0x04 and 0x02). A press clears the bit because a set bit means released.
  if (code > 240 && code <= 255) {
    uint8_t bit = 0;
    if (code == 241) bit = 0x01;
    if (code == 242) bit = 0x04;
    if (code == 243) bit = 0x02;
    if (type == kPress) buttons_ &= static_cast<uint8_t>(~bit);
    if (type == kRelease) buttons_ |= bit;
    SendButtons(handle);
  }
}

void InputRelay::Reset() {
  const hid::HandlePtr handle = CurrentHandle();
  // State is cleared even without a handle, so a later device starts with nothing held.
  buttons_ |= kAllButtonsReleased;
  keys_.fill(0);
  if (!handle) return;
  std::this_thread::sleep_for(kRelayResetWait);
  SendButtons(handle);
  std::this_thread::sleep_for(kRelayResetWait);
  SendKeys(handle);
}

bool InputRelay::SendKeyAssign(int slot, int code) {
  const hid::HandlePtr handle = CurrentHandle();
  if (!handle) return false;
  // This rewrites the whole buffer, so later button reports inherit its byte 2 and bytes 4-7.
  buffer_ = KeyAssignReport(slot, code);
  return Send(handle, buffer_);
}

void InputRelay::SendKeys(const hid::HandlePtr& handle) {
  buffer_[1] = cmd::kKeys;
  std::copy(keys_.begin(), keys_.end(), buffer_.begin() + 2);
  Send(handle, buffer_);
}

void InputRelay::SendButtons(const hid::HandlePtr& handle) {
  buffer_[1] = cmd::kButtons;
  // After a key report holding {4, 0, 0, 0, 0, 0}, this sends [7, 0x16, 4, buttons, 0, 0, 0, 0].
  buffer_[3] = buttons_;
  Send(handle, buffer_);
}

}  // namespace pelmora::device
