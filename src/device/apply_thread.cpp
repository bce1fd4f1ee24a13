#include "device/apply_thread.h"

#include <pthread.h>
#include <sys/prctl.h>

#include <chrono>
#include <mutex>
#include <optional>

#include "device/apply_lock.h"
#include "device/commands.h"
#include "device/protocol_family.h"
#include "log/log.h"
#include "platform/realtime.h"

namespace pelmora::device {
namespace {

constexpr std::chrono::milliseconds kApplyEndWait{20};

// The protocol's fixed waits set the pace of an apply; the kernel's default
// timer slack (50 us) on each of them would add up over a few hundred waits.
class TightTimers {
 public:
  TightTimers() : previous_(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0)) { prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0); }
  ~TightTimers() {
    if (previous_ > 0) prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(previous_), 0, 0, 0);
  }
  TightTimers(const TightTimers&) = delete;
  TightTimers& operator=(const TightTimers&) = delete;

 private:
  long previous_;
};

}  // namespace

const char* ApplyStatusText(ApplyStatus status) {
  switch (status) {
    case ApplyStatus::Done:
      return "done";
    case ApplyStatus::TransferFailed:
      return "transfer failed";
    case ApplyStatus::Unplugged:
      return "mouse unplugged";
    case ApplyStatus::VerifyFailed:
      return "the mouse did not keep what was written";
    case ApplyStatus::TooLarge:
      return "configuration too large for the mouse";
    case ApplyStatus::Unencodable:
      return "a macro cannot be stored in the mouse";
    case ApplyStatus::NoDevice:
      return "no device";
    case ApplyStatus::Skipped:
      return "the mouse already holds this profile";
  }
  return "unknown";
}

bool PartlyWritten(ApplyStatus status) {
  return status == ApplyStatus::TransferFailed || status == ApplyStatus::Unplugged ||
         status == ApplyStatus::VerifyFailed;
}

ApplyOutcome RunApply(ApplyJob job, ApplyObserver& observer) {
  std::lock_guard<std::mutex> lock(ApplyLock());
  ApplyOutcome outcome;
  if (job.prepare && !job.prepare(job, outcome)) {
    if (job.settle) job.settle();
    observer.OnFinished(outcome);
    return outcome;
  }
  TightTimers timers;
  log::Info("ApplyThd start");
  std::chrono::steady_clock::time_point transferEnd{};
  FamilyOf(job.family).WriteProfiles(job, observer, outcome, transferEnd);
  log::Info("ApplyThd end");
  // The one log line of a failure; the layers below only add to its reason.
  if (!outcome.ok())
    log::Error("apply failed: %s%s%s", ApplyStatusText(outcome.status), outcome.reason.empty() ? "" : ": ",
               outcome.reason.c_str());
  if (transferEnd == std::chrono::steady_clock::time_point{}) transferEnd = std::chrono::steady_clock::now();
  std::this_thread::sleep_until(transferEnd + kApplyEndWait);
  if (job.written) job.written(outcome);
  if (job.settle) job.settle();
  observer.OnFinished(outcome);
  return outcome;
}

ApplyThd::ApplyThd(ApplyJob job, ApplyObserver& observer) : job_(std::move(job)) {
  thread_ = std::thread([this, &observer] {
    pthread_setname_np(pthread_self(), "ApplyThd");
    // The protocol's waits between blocks are most of an apply: on a busy
    // machine an ordinary thread oversleeps every one of them.
    platform::MakeCurrentThreadRealtime("ApplyThd");
    outcome_ = RunApply(std::move(job_), observer);
  });
}

ApplyThd::~ApplyThd() { Wait(); }

void ApplyThd::Wait() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace pelmora::device
