#include "device/apply_thread.h"

#include <pthread.h>
#include <sys/prctl.h>

#include <chrono>
#include <mutex>

#include "device/apply_lock.h"
#include "device/older_family.h"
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

void WriteImage(const ApplyJob& job, ApplyObserver& observer, ApplyOutcome& outcome) {
  if (!job.handle) {
    outcome.status = ApplyStatus::NoDevice;
    outcome.reason = "the mouse is not connected";
    return;
  }
  ImageBuild build = job.apply.BuildImage();
  if (build.status != ImageStatus::Ok) {
    outcome.status = build.status == ImageStatus::TooLarge ? ApplyStatus::TooLarge : ApplyStatus::Unencodable;
    outcome.reason = build.error;
    log::Error("apply refused, nothing sent: %s", build.error.c_str());
    observer.OnRefused(outcome);
    return;
  }
  SendResult sent = MouseApply4th::SendImage(job.handle, job.currentHandle, build,
                                             [&observer](int percent) { observer.OnProgress(percent); });
  outcome.blocksSent = sent.blocksSent;
  outcome.blocksTotal = sent.blocksTotal;
  outcome.bytesSent = sent.bytesSent;
  if (!sent.ok) {
    outcome.status = ApplyStatus::TransferFailed;
    outcome.reason = "the mouse stopped answering after " + std::to_string(sent.blocksSent) + " of " +
                     std::to_string(sent.blocksTotal) + " blocks";
  }
}

}  // namespace

const char* ApplyStatusText(ApplyStatus status) {
  switch (status) {
    case ApplyStatus::Done:
      return "done";
    case ApplyStatus::TransferFailed:
      return "transfer failed";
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
  if (job.family == 4) {
    WriteImage(job, observer, outcome);
  } else if (!SendOlderFamilySequence(job.family, job.apply.state(), job.currentHandle)) {
    outcome.status = ApplyStatus::NoDevice;
    outcome.reason = "the mouse is not connected";
  }
  log::Info("ApplyThd end");
  std::this_thread::sleep_for(kApplyEndWait);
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
