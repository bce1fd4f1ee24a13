/*
 * Implements the memory family's hooks: confirming a device from its identity answer, writing the
 * configuration image, turning input codes into queued events and macro playback, and handing the
 * LED quick write to the apply object. WriteProfiles builds the image, lets BytesToSend choose
 * between the whole image and only the bytes changed since the kept copy, sends them with
 * SendImage, copies the counts into the outcome and then stores or forgets the kept copy. The
 * mouse's stamp is read into the outcome once and reused. DecodeInput resolves a code through the
 * slot map and the bindings before acting.
 */
#include "device/family4/memory_family.h"

#include <optional>

#include "device/apply_thread.h"
#include "device/assignment_code.h"
#include "device/capability.h"
#include "device/commands.h"
#include "device/dev_response.h"
#include "device/family4/image_cache.h"
#include "device/mouse_apply4th.h"
#include "log/log.h"

namespace pelmora::device {
namespace {

constexpr uint8_t kConfigReportId = kFeatureReportId;

// The bytes to send: those that changed since the image the mouse holds,
// when it still carries that image's stamp; else the whole image.
ConfigImage BytesToSend(const ApplyJob& job, const ImageBuild& build, ApplyOutcome& outcome) {
  // Without a cache key, or when a whole write is demanded, there is no kept copy to compare
  // against, so the full image is sent.
  if (job.imageCacheKey.empty() || job.writeWhole) return build.image;
  std::optional<WrittenImage> last = ImageCache(job.imageCacheKey).Load();
  if (!last) return build.image;
  // deviceStampRead makes the stamp read from the mouse happen at most once per outcome.
  if (!outcome.deviceStampRead) {
    outcome.deviceStamp = GetRandomNum(job.handle);
    outcome.deviceStampRead = true;
  }
  // A stamp of 0, or one that differs from the kept copy's, means the mouse's memory cannot be
  // assumed to match that copy, so sending only changed bytes could leave other bytes wrong.
  if (outcome.deviceStamp == 0 || outcome.deviceStamp != last->stamp) {
    log::Info("apply: the mouse carries stamp %d, not %d of the image last written: writing it whole",
              outcome.deviceStamp, last->stamp);
    return build.image;
  }
  ConfigImage changed = ChangedBytes(last->image, build.image);
  outcome.differential = true;
  log::Info("apply: the mouse holds the image of stamp %d: writing the %zu bytes that changed", last->stamp,
            changed.size());
  return changed;
}

}  // namespace

Identity MemoryFamily::DecodeIdentity(std::span<const uint8_t, kIdentityAnswerLength> answer,
                                      int count) const {
  // Present whatever the answer; the answer tells about the phone link.
  auto has = [count](size_t index) { return count > static_cast<int>(index); };
  const bool answered = has(0) && answer[0] == kConfigReportId;
  // Only bits 1-3 of byte 3 are kept, so kind is one of the even values 0 to 14.
  const uint8_t kind = answer[3] & 0x0E;
  // The phone link needs a real answer of at least 19 bytes, kind 8 or 6, 0x5A and 0xA5 at bytes
  // 17 and 18, 0x10 at byte 15 and bit 0 of byte 6; any other answer still confirms the device,
  // with link 0.
  const bool link = answered && has(18) && (kind == 8 || kind == 6) && answer[17] == 0x5A &&
                    answer[18] == 0xA5 && answer[15] == 0x10 && (answer[6] & 1) != 0;
  return {true, link ? 1 : 0};
}

void MemoryFamily::WriteProfiles(const ApplyJob& job, ApplyObserver& observer, ApplyOutcome& outcome,
                                 std::chrono::steady_clock::time_point& transferEnd) const {
  if (!job.handle) {
    outcome.status = ApplyStatus::NoDevice;
    outcome.reason = "the mouse is not connected";
    return;
  }
  ImageBuild build = job.apply.BuildImage();
  if (build.status != ImageStatus::Ok) {
    // TooLarge keeps its own status; every other failed build status is reported as Unencodable.
    outcome.status = build.status == ImageStatus::TooLarge ? ApplyStatus::TooLarge : ApplyStatus::Unencodable;
    outcome.reason = build.error;
    observer.OnRefused(outcome);
    return;
  }
  const ConfigImage bytes = BytesToSend(job, build, outcome);
  SendResult sent = SendImage(job.handle, job.currentHandle, bytes, job.verify,
                              [&observer](int percent) { observer.OnProgress(percent); });
  outcome.blocksSent = sent.blocksSent;
  outcome.blocksTotal = sent.blocksTotal;
  outcome.bytesSent = sent.bytesSent;
  outcome.blocksRewritten = sent.blocksRewritten;
  outcome.mismatched = sent.mismatched;
  // The bookkeeping below runs inside the wait the mouse needs at the end.
  transferEnd = std::chrono::steady_clock::now();
  const ImageCache cache(job.imageCacheKey);
  if (sent.ok) {
    // The full built image is stored with the apply's stamp, not the sent bytes, so the next
    // differential write compares against the whole image.
    cache.Store(WrittenImage{job.apply.randomNum(), build.image});
    return;
  }
  // Part of the image may have reached the mouse (and was saved).
  cache.Forget();
  // Addresses still wrong after the second write win over an unplug, and an unplug wins over a
  // plain transfer failure.
  outcome.status = !sent.mismatched.empty() ? ApplyStatus::VerifyFailed
                   : sent.Unplugged()       ? ApplyStatus::Unplugged
                                            : ApplyStatus::TransferFailed;
  outcome.reason = sent.Reason();
}

void MemoryFamily::DecodeInput(const EventContext& ctx, const ListenTarget& target, int code,
                               uint8_t state) const {
  // Code 0 carries no button and is ignored.
  if (code == 0) return;
  // The capability callback, when set, is used in place of reading the feature from the device
  // folder.
  const DeviceFeature feature =
      target.capability ? target.capability() : ReadDeviceFeature(target.deviceFolder);
  ctx.slotMap->Set(feature.KeyMap);

  // Without long-hold features the main window hears of the press, with
  // them of the release (the device decides on a long hold meanwhile).
  const uint8_t s = feature.HasLongHold() ? state : static_cast<uint8_t>(~state);
  if (s & kReleasedBit) QueueDeviceEvent(ctx, target, DeviceEvent::kButton, code, state);

  const auto button = ctx.slotMap->Button(code - kCodeBase);
  if (!button) return;
  const auto a = ctx.bindings->Assignment(target.row, *button);
  if (!a) return;
  const int v = a->keyValue;
  // A software macro value counts as a macro only when LeftValEn is not 1.
  const bool macro = IsSoftwareMacro(v) && a->LeftValEn != 1;
  // Presses run profile, lighting or macro actions; a release only ends a running macro.
  if (!(state & kReleasedBit)) {
    if (IsProfileSwitch(v)) {
      QueueDeviceEvent(ctx, target, DeviceEvent::kProfile, code, 0);
    } else if (IsLightingSwitch(v)) {
      QueueDeviceEvent(ctx, target, DeviceEvent::kLedMode, code, 0);
    } else if (macro) {
      if (auto record = ctx.bindings->Record(target.row, *button, *a))
        ctx.playback->TriggerPressed(*record);
      else
        log::Warning("DEVResponse: the macro of button %d cannot be found", *button);
    }
  } else if (macro) {
    ctx.playback->TriggerReleased();
  }
}

bool MemoryFamily::LedQuickWrite(const hid::HandlePtr& handle, const MouseApply4th& apply,
                                 const std::string& imageCacheKey) const {
  return apply.LedQuickWrite(handle, imageCacheKey);  // under the apply lock
}

}  // namespace pelmora::device
