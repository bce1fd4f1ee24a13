#include "device/apply_decision.h"

#include <mutex>
#include <random>

#include "device/apply_lock.h"
#include "device/commands.h"
#include "log/log.h"

namespace pelmora::device {

uint16_t RandomStamp() {
  static thread_local std::mt19937 engine{std::random_device{}()};
  return static_cast<uint16_t>(std::uniform_int_distribution<int>(1, 65535)(engine));
}

ApplyDecision::ApplyDecision(StampStore store, StampReader reader, StampSource source)
    : store_(std::move(store)),
      reader_(reader ? std::move(reader) : StampReader(GetRandomNum)),
      source_(source ? std::move(source) : StampSource(RandomStamp)) {}

ApplyDecision::Result ApplyDecision::Run(ApplyRequest request, ApplyObserver& observer) {
  Result result;
  if (request.family == 4) {
    {
      // The stamp read is a memory operation too: it must not fall between
      // the staged bytes of an apply that is still running.
      std::lock_guard<std::mutex> lock(ApplyLock());
      result.deviceStamp = reader_(request.handle);
    }
    log::Info(
        "MouseUI.m_MouseApply4th.GetRandomNum(m_FindDev.m_OkaDeive[SelDevice].hDevWr) = %d; "
        "MouseUI.m_MouseApply4th.randomNum = %d",
        result.deviceStamp, request.profileStamp);
    // 0 is what a failed read returns and what a never-written profile
    // holds, so it never proves that the mouse holds the profile.
    if (!request.force && request.profileStamp != 0 && request.profileStamp == result.deviceStamp) {
      log::Info("apply skipped: the mouse already holds this profile (stamp %d)", result.deviceStamp);
      result.skipped = true;
      return result;
    }
    // A new stamp equal to the one in the mouse would make a failed write
    // look like a finished one at the next comparison.
    uint16_t stamp = source_();
    for (int tries = 0; (stamp == 0 || stamp == result.deviceStamp) && tries < 64; ++tries) stamp = source_();
    result.stamp = stamp;
    result.stampStored = store_ ? store_(stamp) : false;
    if (!result.stampStored) log::Error("apply: the new stamp %d could not be stored in the profile", stamp);
    log::Info("WM_APPLY_MOUSE MouseUI.m_MouseApply4th.randomNum = %d", stamp);
    request.apply.SetRandomNum(stamp);
  }
  ApplyJob job{request.family, std::move(request.handle), std::move(request.currentHandle),
               std::move(request.apply)};
  result.thread = std::make_unique<ApplyThd>(std::move(job), observer);
  return result;
}

}  // namespace pelmora::device
