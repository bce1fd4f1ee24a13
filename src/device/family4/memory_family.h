#pragma once
// The memory family (IsStore 4): the mouse keeps its configuration as an
// image in its memory, written block by block with the memory protocol,
// and plays the macros stored with it itself. Its folder also holds the
// image (config_image, image_fields), the macro region, the block writes
// and the kept copy of the last image written.

#include "device/protocol_family.h"

namespace pelmora::device {

class MemoryFamily final : public ProtocolFamily {
 public:
  bool AsksIdentity() const override { return true; }
  Identity DecodeIdentity(std::span<const uint8_t, kIdentityAnswerLength> answer, int count) const override;

  bool HoldsImage() const override { return true; }
  void WriteProfiles(const ApplyJob& job, ApplyObserver& observer, ApplyOutcome& outcome,
                     std::chrono::steady_clock::time_point& transferEnd) const override;

  void DecodeInput(const EventContext& ctx, const ListenTarget& target, int code,
                   uint8_t state) const override;
  bool RelaysInput() const override { return true; }

  bool LedQuickWrite(const hid::HandlePtr& handle, const MouseApply4th& apply,
                     const std::string& imageCacheKey) const override;
};

}  // namespace pelmora::device
