#pragma once
// The apply object: takes the profile the mouse page hands over (SetConfig),
// turns it into what the mouse stores (key encoding, colour nibbles, codes),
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

inline constexpr int kPageButtons = 13;
inline constexpr int kMappedButtons = 12;  // buttons with a K%d_MAP entry

// One page button of one profile, as the mouse page hands it over.
struct KeySetting {
  int keyValue = 0;
  int leftValEn = 0;
  int macCorIndex = 0;
  std::string grpGuid;
  std::string macGuid;
  // The macro the assignment plays (library macro, combination, gun or
  // predefined macro), resolved by the caller; null when there is none.
  std::shared_ptr<const macro::MacroRecord> macro;
};

struct DpiSetting {
  int enabled = 1;
  std::string gearText = "5";
  uint32_t colour = 0xFFFFFFFF;
};

struct LedColourSetting {
  int enabled = 0;
  uint32_t colour = 0xFFFFFFFF;
};

// The SetConfig arguments.
struct ApplySettings {
  int curProfile = 0;
  std::array<std::array<KeySetting, kPageButtons>, kApplyProfiles> keys;
  std::array<int, kMappedButtons> keyMap{};  // K%d_MAP: device slot 1-14 of page button 0-11
  int curDpi = 0;
  int rateUsb = 0;  // "rateusbvalue"
  int fireValue = 0;
  std::array<DpiSetting, kApplyDpiLevels> dpi;
  int ledMode = 0;
  int brightness = 7;
  int speed = 1;
  bool symmetry = false;
  int direction = 0;
  int ledForCfg = 0;
  std::array<LedColourSetting, kApplyLedColours> ledColours;
  bool useRandomDelay = false;  // Set.ini [Macro] "UseRandomDelay"
};

// Polling selection ("rateusbvalue") to the mouse's polling code.
int PollingCode(int rateUsb);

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
  void SetCapability(const DeviceFeature& feature);

  // Takes over a profile. Keys are encoded for the device right away;
  // values that leave a slot's code unchanged keep what an earlier
  // SetConfig gave it.
  void SetConfig(const ApplySettings& settings);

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
  bool useRandomDelay_ = false;
};

}  // namespace pelmora::device
