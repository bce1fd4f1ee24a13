#pragma once
// The capability file of a mouse model ("<folder>/Config/DeviceFeature.ini"):
// how many buttons it has and which device key slot each page button drives,
// the factory assignments, feature switches, the DPI gear table and the LED
// start-up data. A missing file or key reads as zero or empty text.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace pelmora::device {

inline constexpr int kCapabilityButtons = 12;
inline constexpr int kLedBlockSize = 68;

struct DeviceFeature {
  // [Init]
  std::string MouseName;
  // [KEYMAP]: index = page button 0..11
  std::array<int, kCapabilityButtons> KeyMap{};      // K%d_MAP: device key slot 1-14
  std::array<int, kCapabilityButtons> KeyDefault{};  // K%d_DEF: factory assignment value
  int KeyNum = 0;
  // [Config]
  int CFGA_EN = 0, CFGB_EN = 0, CFGC_EN = 0, CFGD_EN = 0;
  int BIG_MODE_EN = 0, BIG_MODE_SW_LOC = 0, POR_MODEA_EN = 0, SEN_ANG = 0, MODE_INDICATOR_EN = 0;
  int DPI_LHOLD_CFG_CHG_EN = 0, DPI_LHOLD_LED_MODE_CHG_EN = 0, LED_MODE_SW_EN = 0;
  int DPI_K4K5DPI_LED_STYLE_CHG_EN = 0, DPI_LHOLD_LED_ONOFF_EN = 0, DPI_K4K5DPI_LED_TYPE = 0;
  int DEV_STRING_EN = 0, MANU_STRING_EN = 0;
  std::string MANU_STRING, DEV_STRING;
  int LED_NUM = 0, LOG_LED_EN = 0, LOG_LED_DPI_EN = 0, LOG_LED_MODE = 0, LOG_FOR_CFG_EN = 0;
  int LOG_LED_SPEED_BRIGHT = 0;
  int STARTUP_LED_EN = 0;
  int CFG_LED_TYPE = 0;
  // [Chip]
  int DPI_GEAR_NUM = 0;
  std::map<int, std::vector<std::string>> DpiGears;  // gear number (1..N) -> display texts
  // LED data: four configuration blocks, then the start-up block.
  std::array<std::array<uint8_t, kLedBlockSize>, 4> CfgLed{};
  std::array<uint8_t, kLedBlockSize> BootLed{};

  bool HasLongHold() const {
    return DPI_LHOLD_CFG_CHG_EN != 0 || DPI_LHOLD_LED_MODE_CHG_EN != 0 || DPI_LHOLD_LED_ONOFF_EN != 0;
  }
};

// Reads "<deviceFolder>/Config/DeviceFeature.ini". Never fails: what is
// missing stays zero. `found` (when given) tells whether the file existed.
DeviceFeature ReadDeviceFeature(const std::string& deviceFolder, bool* found = nullptr);

// Three decimal digits per byte, no separators; bytes past the end of the
// text stay 0.
std::array<uint8_t, kLedBlockSize> DecodeLedData(const std::string& text);

}  // namespace pelmora::device
