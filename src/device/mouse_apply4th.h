#pragma once
// The apply object: takes the profile the mouse page hands over (SetState),
// encodes its keys as the mouse stores them,
// builds the configuration image of a family-4 mouse and sends it block by
// block with the memory protocol, reporting progress after each block.
// Older families get their short command sequence instead (older/older_sequence.h).

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "device/apply_state.h"
#include "device/family4/config_image.h"
#include "device/family4/image_write.h"
#include "hid/bus.h"

namespace pelmora::device {

struct DeviceFeature;

inline constexpr int kMappedButtons = 12;  // buttons with a K%d_MAP entry

// Polling selection ("rateusbvalue") to the mouse's polling code.
int PollingCode(int rateUsb);
// Page brightness 0-7 and speed 1-8 to the mouse's lighting codes. Out-of-range
// values are clamped: they would spill into neighbouring bit fields.
int LedBrightnessCode(int brightness);
int LedSpeedCode(int speed);

// The model constants of the capability file: LED data blocks and device strings.
void PutCapability(const DeviceFeature& feature, ApplyState& state);

// Device code and key extra of a key value; false when the value leaves the
// slot's code as it was.
struct KeyCode {
  uint8_t deviceCode = 0;
  uint32_t keyExtra = 0;
};
bool EncodeKey(const SlotState& slot, bool useRandomDelay, KeyCode& out);

class MouseApply4th {
 public:
  MouseApply4th() = default;

  // Model constants: LED data blocks and device strings of the capability file.
  void SetCapability(const DeviceFeature& feature) { PutCapability(feature, state_); }

  // Takes over a profile (profile::ToApplyState); its keys are encoded for
  // the device right away.
  void SetState(const ApplyState& state);

  void SetRandomNum(uint16_t stamp) { state_.randomNum = stamp; }
  uint16_t randomNum() const { return state_.randomNum; }

  const ApplyState& state() const { return state_; }
  ApplyState& state() { return state_; }

  ImageBuild BuildImage() const { return BuildConfigImage(state_); }

  // Writes only the lighting bytes (28-29, 32-51, 58, 62-63) and saves them.
  // imageCacheKey: the model's kept image (image_cache.h), which must
  // follow what the mouse now holds.
  bool LedQuickWrite(const hid::HandlePtr& handle, const std::string& imageCacheKey = {}) const;

 private:
  ApplyState state_;
};

}  // namespace pelmora::device
