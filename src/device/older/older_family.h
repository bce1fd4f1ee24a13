#pragma once
// The older families (IsStore 0-3): the mouse takes its settings as a short
// sequence of direct commands for the current profile, and the program
// plays macros and most functions itself. Family 0 has its own key codes,
// lighting codes and report paths; 2 and 3 want a prelude before each DPI
// level; 1 and 3 are confirmed by their identity answer.

#include "device/protocol_family.h"

namespace pelmora::device {

class OlderFamily final : public ProtocolFamily {
 public:
  explicit OlderFamily(int number) : number_(number) {}

  bool AsksIdentity() const override { return number_ == 1 || number_ == 3; }
  Identity DecodeIdentity(std::span<const uint8_t, kIdentityAnswerLength> answer, int count) const override;

  bool HoldsImage() const override { return false; }
  void WriteProfiles(const ApplyJob& job, ApplyObserver& observer, ApplyOutcome& outcome,
                     std::chrono::steady_clock::time_point& transferEnd) const override;

  void DecodeInput(const EventContext& ctx, const ListenTarget& target, int code,
                   uint8_t state) const override;
  bool RelaysInput() const override { return number_ != 0; }

  bool LedQuickWrite(const hid::HandlePtr& handle, const MouseApply4th& apply,
                     const std::string& imageCacheKey) const override;

 private:
  int number_;
};

}  // namespace pelmora::device
