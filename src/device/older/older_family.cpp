/*
 * Adapts the older families, and any other number FamilyOf is given, to the ProtocolFamily
 * interface: identity is checked on bytes 0 and 16, a profile write sends the older_sequence
 * commands, and input reports become window messages or macro playback on the listener's thread.
 */
#include "device/older/older_family.h"

#include <optional>

#include "device/apply_thread.h"
#include "device/assignment_code.h"
#include "device/commands.h"
#include "device/dev_response.h"
#include "device/older/older_sequence.h"
#include "log/log.h"

namespace pelmora::device {
namespace {

constexpr uint8_t kConfigReportId = kFeatureReportId;

// Every code above the media functions is a macro the program plays.
constexpr bool PlaysAMacro(int v) { return v > code::kLastMedia; }

}  // namespace

Identity OlderFamily::DecodeIdentity(std::span<const uint8_t, kIdentityAnswerLength> answer,
                                     int count) const {
  if (!AsksIdentity()) return {true, std::nullopt};
  auto has = [count](size_t index) { return count > static_cast<int>(index); };
  // count is the number of bytes received, so byte 16 exists only when count is at least 17; both
  // that and the config report id in byte 0 are needed.
  const bool answered = has(0) && answer[0] == kConfigReportId && has(16);
  // Byte 16 tells family 1 (0) from family 3 (not 0) on the same ids.
  return {answered && (number_ == 1 ? answer[16] == 0 : answer[16] != 0), std::nullopt};
}

void OlderFamily::WriteProfiles(const ApplyJob& job, ApplyObserver&, ApplyOutcome& outcome,
                                std::chrono::steady_clock::time_point&) const {
  // Only a null handle makes this fail, since the sequence ignores send results.
  if (!SendOlderFamilySequence(number_, job.apply.state(), job.currentHandle)) {
    outcome.status = ApplyStatus::NoDevice;
    outcome.reason = "the mouse is not connected";
  }
}

void OlderFamily::DecodeInput(const EventContext& ctx, const ListenTarget& target, int code,
                              uint8_t state) const {
  // Code 0 passes only for family 0, whose empty report can stop a cycling macro below.
  if (code == 0 && number_ != 0) return;
  std::optional<int> button;
  int v = 0;
  if (code > kCodeBase) {
    // Codes above kCodeBase name a device slot; the slot map turns it into a page button, whose
    // assignment in this row gives v.
    button = ctx.slotMap->Button(code - kCodeBase);
    if (button) {
      if (auto a = ctx.bindings->Assignment(target.row, *button)) v = a->keyValue;
      if (PlaysAMacro(v)) {
        if (auto record = ctx.bindings->Record(target.row, *button, ButtonAssignment{v, 0}))
          ctx.playback->SetRecord(*record);
      }
    }
  }
  auto& playback = *ctx.playback;
  if (state == kReleasedBit || !button) {
    if (number_ == 0 && code == 0 && state == 0 && playback.RecordMode() == macro::kCycleUntilRelease)
      playback.EmptyReportStop();
    else if (PlaysAMacro(v))
      playback.TriggerReleased();
    return;
  }
  const int row = target.row;
  if (v == code::kLedMode) {
    ctx.sink->SendMessage(kMsgLedMode, *button, row);
  } else if (IsDpiSwitch(v) || v == code::kFire) {
    // Family 0, and the fire key on any family, leave the function to the program; others report
    // the level in the state's low three bits.
    if (number_ == 0 || v == code::kFire)
      ctx.sink->PostMessage(kMsgProgramFunction, v, row);
    else
      ctx.sink->PostMessage(kMsgDpiLevel, state & 7, row);
  } else if (KindOfCode(v) == CodeKind::Media) {
    if (number_ != 0) ctx.sink->PostMessage(kMsgMedia, v, row);
  } else if (v == code::kSelectAll && number_ == 0) {  // family 0 mice lock the screen with it
    ctx.sink->LockWorkstation();
  } else if (PlaysAMacro(v)) {
    playback.TriggerPressedSameRecord();
  }
}

bool OlderFamily::LedQuickWrite(const hid::HandlePtr&, const MouseApply4th&, const std::string&) const {
  // These mice take their lighting only with a whole apply.
  log::Warning("LED quick write: family %d mice have no quick lighting write", number_);
  return false;
}

}  // namespace pelmora::device
