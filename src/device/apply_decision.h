#pragma once
// Whether an apply is needed, and starting it. A family-4 mouse keeps the
// stamp of the last configuration written to it; when the profile's stamp
// equals it the mouse already holds the profile and the apply is skipped.
// Otherwise a new random stamp (1-65535) goes into the profile file and the
// image, and the apply thread starts. Older families carry no stamp and are
// always written.

#include <cstdint>
#include <functional>
#include <memory>

#include "device/apply_thread.h"

namespace pelmora::device {

// Uniform in 1-65535 (0 never marks a written profile).
uint16_t RandomStamp();

struct ApplyRequest {
  int family = 4;
  hid::HandlePtr handle;         // the selected row's configuration handle
  hid::HandlePtr currentHandle;  // the current device handle
  MouseApply4th apply;           // SetConfig already done
  uint16_t profileStamp = 0;     // "random" of the stored profile
  bool force = false;            // write even when the stamps are equal
};

class ApplyDecision {
 public:
  using StampReader = std::function<uint16_t(const hid::HandlePtr&)>;
  // Stores the new stamp in the profile file; false when it could not.
  using StampStore = std::function<bool(uint16_t)>;
  using StampSource = std::function<uint16_t()>;

  explicit ApplyDecision(StampStore store, StampReader reader = {}, StampSource source = {});

  struct Result {
    bool skipped = false;
    uint16_t deviceStamp = 0;
    uint16_t stamp = 0;  // the stamp written with this apply (0: none)
    bool stampStored = false;
    std::unique_ptr<ApplyThd> thread;  // the running apply; null when skipped
  };

  // Decides and, unless skipped, starts the apply thread (the observer
  // must outlive it).
  Result Run(ApplyRequest request, ApplyObserver& observer);

 private:
  StampStore store_;
  StampReader reader_;
  StampSource source_;
};

}  // namespace pelmora::device
