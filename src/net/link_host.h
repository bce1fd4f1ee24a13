#pragma once
// What the service link needs from the rest of the program: the device list,
// the lighting state of the selected mouse, the LED quick write and window
// notifications. The main window implements it. The link calls it from its
// own thread (and set-lighting also from the UI thread), so an
// implementation must be safe to call from any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace io::src {

inline constexpr int kLightingModes = 14;  // mode numbers 0-13
inline constexpr int kLightingColours = 7;
inline constexpr int kMsgPhoneListChanged = 2069;  // to the settings window

struct LightingState {
  std::array<uint32_t, kLightingColours> colors{};  // 0xAARRGGBB or 0xRRGGBB
  std::array<bool, kLightingColours> colorEnabled{};
  int brightness = 1;
  bool symmetry = false;
  int direction = 0;
  int mode = 0;
  int speed = 1;
  bool operator==(const LightingState&) const = default;
};

// One lighting mode of the selected mouse (its led.json entry).
struct LedModeInfo {
  std::string name;  // empty: the mode does not exist on this model
  bool available = false;
  bool speedEn = false;
  bool brightnessEn = false;
  bool symmetryEn = false;
  std::array<int, kLightingColours> colorCaps{};
  std::array<bool, 4> directionEn{};  // backward, positive, two-way, cover
  int speedMax = 0;                   // 0: the default range
  int brightnessMax = 0;
};

struct LinkDevice {
  std::string name;  // display name
  uint16_t vid = 0;
  uint16_t pid = 0;
  bool present = false;
  std::string folder;  // resource folder under res/DodazAzev
};

class LinkHost {
 public:
  virtual ~LinkHost() = default;
  // The selected row of the device table; nullopt when none is selected.
  virtual std::optional<LinkDevice> SelectedDevice() = 0;
  // Is any supported device plugged in?
  virtual bool AnyDevicePresent() = 0;
  virtual LightingState Lighting() = 0;
  // Indexed by mode number; may be shorter than kLightingModes.
  virtual std::vector<LedModeInfo> LedModes() = 0;
  // Stores new values in the selected mouse's profile model.
  virtual void StoreLighting(const LightingState& state) = 0;
  // Writes the lighting bytes to the selected mouse; false on failure.
  virtual bool LedQuickWrite(const LightingState& state) = 0;
  // Refreshes the lighting controls of the mouse page.
  virtual void RefreshLighting() = 0;
  // Posts a message to the settings window if it is open.
  virtual void PostToSettingsWindow(int message) = 0;
};

}  // namespace io::src
