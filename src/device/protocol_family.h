#pragma once
// What differs between the protocol families of the mice, in the manner of a
// driver: how discovery confirms a device, how a set of profiles is written,
// how an input report of the event collection is read, and the quick
// lighting write. family4/ holds the memory family (configuration image,
// macro region, stamp), older/ the families 0-3 (direct commands). The rest
// of the program asks FamilyOf(IsStore) and never compares family numbers.

#include <chrono>
#include <cstdint>
#include <span>
#include <string>

#include "device/answers.h"
#include "hid/bus.h"

namespace pelmora::device {

struct ApplyJob;
struct ApplyOutcome;
class ApplyObserver;
struct EventContext;
struct ListenTarget;
class MouseApply4th;

class ProtocolFamily {
 public:
  virtual ~ProtocolFamily() = default;

  // --- identify
  // Whether discovery reads the identity answer before it counts a device.
  virtual bool AsksIdentity() const = 0;
  virtual Identity DecodeIdentity(std::span<const uint8_t, kIdentityAnswerLength> answer,
                                  int count) const = 0;

  // --- write a profile set
  // The mouse keeps its whole configuration (keys, macros, lighting) as an
  // image in its memory, under a stamp: the stamp check, differential and
  // verified writes and the image itself exist only then.
  virtual bool HoldsImage() const = 0;
  // Writes the job's profiles and fills in the outcome. transferEnd: when
  // the last report went out (left alone when nothing was sent).
  virtual void WriteProfiles(const ApplyJob& job, ApplyObserver& observer, ApplyOutcome& outcome,
                             std::chrono::steady_clock::time_point& transferEnd) const = 0;

  // --- input reports
  // One input report (function code and state byte) of the row's event
  // collection, on the listener's thread.
  virtual void DecodeInput(const EventContext& ctx, const ListenTarget& target, int code,
                           uint8_t state) const = 0;
  // Whether the mouse emits the input of a software macro itself (relay
  // reports) instead of the local input sink.
  virtual bool RelaysInput() const = 0;

  // --- lighting
  // Writes the lighting of `apply` on its own, without a whole apply; false
  // (logged) when not written or the family has no such write.
  virtual bool LedQuickWrite(const hid::HandlePtr& handle, const MouseApply4th& apply,
                             const std::string& imageCacheKey) const = 0;
};

// The family of a device table row's "IsStore".
const ProtocolFamily& FamilyOf(int isStore);

}  // namespace pelmora::device
