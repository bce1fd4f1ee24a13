#pragma once
// Whether an apply is needed, and starting it. A family-4 mouse keeps the
// stamp of the last configuration written to it; when the profile's stamp
// equals it the mouse already holds the profile and the write is skipped.
// Otherwise a new random stamp (1-65535) goes into the profile file and the
// image, and the write goes ahead. Older families carry no stamp and are
// always written.
//
// The check runs on the apply thread under the apply lock, so the stamp
// read never falls between the blocks of another apply and the caller
// never waits: Run returns at once, and the outcome (Skipped, or the
// write's result, with the stamps) reaches the observer like any apply's.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "device/apply_thread.h"

namespace pelmora::device {

// Uniform in 1-65535 (0 never marks a written profile).
uint16_t RandomStamp();

struct ApplyRequest {
  int family = 4;
  hid::HandlePtr handle;         // the selected row's configuration handle
  hid::HandlePtr currentHandle;  // the current device handle
  MouseApply4th apply;           // SetState already done
  uint16_t profileStamp = 0;     // "random" of the stored profile
  bool force = false;            // write, and write whole, even when the stamps are equal
  std::string imageCacheKey;     // model folder: differential writes (ApplyJob)
  bool verify = false;           // read the written blocks back (ApplyJob)
  std::function<void()> settle;  // last on the apply thread (ApplyJob::settle)
};

class ApplyDecision {
 public:
  using StampReader = std::function<uint16_t(const hid::HandlePtr&)>;
  // Stores the new stamp in the profile file; false when it could not.
  // Called on the apply thread.
  using StampStore = std::function<bool(uint16_t)>;
  using StampSource = std::function<uint16_t()>;

  explicit ApplyDecision(StampStore store, StampReader reader = {}, StampSource source = {});

  // Starts the apply thread, which checks the stamp first (the observer
  // must outlive it). The decision's figures are in the thread's outcome.
  std::unique_ptr<ApplyThd> Run(ApplyRequest request, ApplyObserver& observer);

  // The check itself, for a job about to be written (under the apply lock).
  bool Check(ApplyJob& job, uint16_t profileStamp, bool force, ApplyOutcome& outcome) const;

 private:
  StampStore store_;
  StampReader reader_;
  StampSource source_;
};

}  // namespace pelmora::device
