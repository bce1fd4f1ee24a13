#include "device/apply_decision.h"

#include <optional>
#include <random>

#include "device/commands.h"
#include "device/family4/image_cache.h"
#include "device/protocol_family.h"
#include "log/log.h"

namespace pelmora::device {

namespace {

// The stamps match, but the image last written under that stamp is not what
// the profile builds now: the profile file was changed without a new stamp
// (by hand, say), and the mouse does not hold it.
bool ProfileEditedSince(const ApplyJob& job) {
  if (job.imageCacheKey.empty()) return false;
  std::optional<WrittenImage> last = ImageCache(job.imageCacheKey).Load();
  if (!last || last->stamp != job.apply.randomNum()) return false;
  ImageBuild build = job.apply.BuildImage();
  if (build.status != ImageStatus::Ok || build.image == last->image) return false;
  log::Info("apply: the profile changed since stamp %d was written; writing the changes", last->stamp);
  return true;
}

}  // namespace

uint16_t RandomStamp() {
  static thread_local std::mt19937 engine{std::random_device{}()};
  return static_cast<uint16_t>(std::uniform_int_distribution<int>(1, 65535)(engine));
}

ApplyDecision::ApplyDecision(StampStore store, StampReader reader, StampSource source)
    : store_(std::move(store)),
      reader_(reader ? std::move(reader) : StampReader(GetRandomNum)),
      source_(source ? std::move(source) : StampSource(RandomStamp)) {}

bool ApplyDecision::Check(ApplyJob& job, uint16_t profileStamp, bool force, ApplyOutcome& outcome) const {
  // No stamp to compare; a missing handle fails the write.
  if (!FamilyOf(job.family).HoldsImage() || !job.handle) return true;
  outcome.deviceStamp = reader_(job.handle);
  outcome.deviceStampRead = true;
  log::Info(
      "MouseUI.m_MouseApply4th.GetRandomNum(m_FindDev.m_OkaDeive[SelDevice].hDevWr) = %d; "
      "MouseUI.m_MouseApply4th.randomNum = %d",
      outcome.deviceStamp, profileStamp);
  // 0 is what a failed read returns and what a never-written profile
  // holds, so it never proves that the mouse holds the profile.
  if (!force && profileStamp != 0 && profileStamp == outcome.deviceStamp && !ProfileEditedSince(job)) {
    log::Info("apply skipped: the mouse already holds this profile (stamp %d)", outcome.deviceStamp);
    outcome.status = ApplyStatus::Skipped;
    return false;
  }
  // A new stamp equal to the one in the mouse would make a failed write
  // look like a finished one at the next comparison.
  uint16_t stamp = source_();
  for (int tries = 0; (stamp == 0 || stamp == outcome.deviceStamp) && tries < 64; ++tries) stamp = source_();
  outcome.stamp = stamp;
  outcome.stampStored = store_ ? store_(stamp) : false;
  if (!outcome.stampStored) log::Error("apply: the new stamp %d could not be stored in the profile", stamp);
  log::Info("WM_APPLY_MOUSE MouseUI.m_MouseApply4th.randomNum = %d", stamp);
  job.apply.SetRandomNum(stamp);
  return true;
}

std::unique_ptr<ApplyThd> ApplyDecision::Run(ApplyRequest request, ApplyObserver& observer) {
  ApplyJob job;
  job.family = request.family;
  job.handle = std::move(request.handle);
  job.currentHandle = std::move(request.currentHandle);
  job.apply = std::move(request.apply);
  job.imageCacheKey = std::move(request.imageCacheKey);
  job.verify = request.verify;
  // Forcing is for a mouse whose memory is in doubt: all of it is written.
  job.writeWhole = request.force;
  const uint16_t profileStamp = request.profileStamp;
  const bool force = request.force;
  job.settle = std::move(request.settle);
  // The decision object may go before the thread ends: copy what it needs.
  ApplyDecision self = *this;
  job.prepare = [self, profileStamp, force](ApplyJob& j, ApplyOutcome& outcome) {
    return self.Check(j, profileStamp, force, outcome);
  };
  // The stamp block lies before the device strings: a write that failed
  // after it leaves the new stamp in a half-written mouse, and the next
  // apply would be skipped as done. A profile stamp of 0 never skips.
  job.written = [self](const ApplyOutcome& outcome) {
    if (!PartlyWritten(outcome.status) || !outcome.stampStored || !self.store_) return;
    if (self.store_(0))
      log::Info("apply failed: the profile's stamp is cleared so the next apply writes again");
    else
      log::Error("apply failed and the profile's stamp could not be cleared");
  };
  return std::make_unique<ApplyThd>(std::move(job), observer);
}

}  // namespace pelmora::device
