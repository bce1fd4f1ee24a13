/*
 * Reads a model's DeviceFeature.ini into a DeviceFeature record through platform::Ini. It fills in
 * the name, the per-button key slot and factory tables, the Config switches and strings, the DPI
 * gear texts and the LED blocks. DecodeLedData turns one digit string into an LED block.
 * ReadDeviceFeature calls it for the four configuration blocks and then for the start-up block,
 * which may copy block 3, so that order must stay. An unreadable file is only logged and reported
 * through found, and the reads go ahead either way.
 */
#include "device/capability.h"

#include <unistd.h>

#include "log/log.h"
#include "platform/ini.h"

namespace pelmora::device {

// Each byte takes three characters, so "255010" gives 255 and 10 and the rest stay 0. A trailing
// group of one or two characters is ignored, and text past 204 characters is unused. A parsed
// value is narrowed to its low 8 bits.
std::array<uint8_t, kLedBlockSize> DecodeLedData(const std::string& text) {
  std::array<uint8_t, kLedBlockSize> out{};
  for (size_t i = 0; i < out.size() && 3 * i + 3 <= text.size(); ++i)
    out[i] = static_cast<uint8_t>(platform::Ini::ParseInt(text.substr(3 * i, 3)));
  return out;
}

DeviceFeature ReadDeviceFeature(const std::string& deviceFolder, bool* found) {
  const std::string path = deviceFolder + "/Config/DeviceFeature.ini";
  platform::Ini ini(path);
  // This check runs after the reader is built, and its result only feeds found and the warning.
  const bool exists = ::access(path.c_str(), R_OK) == 0;
  if (found) *found = exists;
  if (!exists) log::Warning("DeviceFeature.ini not readable: %s", path.c_str());

  DeviceFeature f;
  // The profile reader keeps at most 259 characters of a text value.
  auto text = [&](const char* section, const char* key) {
    std::string v = ini.GetString(section, key);
    if (v.size() > 259) v.resize(259);
    return v;
  };
  auto num = [&](const char* section, const char* key) { return ini.GetInt(section, key); };

  f.MouseName = text("Init", "MouseName");
  // Built by appending: GCC 12's -Wrestrict misfires on "K" + std::string at -O2.
  auto key = [](int i, const char* suffix) {
    std::string name = "K";
    name += std::to_string(i + 1);
    name += suffix;
    return name;
  };
  // The keys are 1-based while the arrays are 0-based, so index 0 reads "K1_MAP" and "K1_DEF".
  for (int i = 0; i < kCapabilityButtons; ++i) f.KeyMap[i] = num("KEYMAP", key(i, "_MAP").c_str());
  for (int i = 0; i < kCapabilityButtons; ++i) f.KeyDefault[i] = num("KEYMAP", key(i, "_DEF").c_str());
  f.KeyNum = num("KEYMAP", "KeyNum");

  f.CFGA_EN = num("Config", "CFGA_EN");
  f.CFGB_EN = num("Config", "CFGB_EN");
  f.CFGC_EN = num("Config", "CFGC_EN");
  f.CFGD_EN = num("Config", "CFGD_EN");
  f.BIG_MODE_EN = num("Config", "BIG_MODE_EN");
  f.BIG_MODE_SW_LOC = num("Config", "BIG_MODE_SW_LOC");
  f.POR_MODEA_EN = num("Config", "POR_MODEA_EN");
  f.SEN_ANG = num("Config", "SEN_ANG");
  f.MODE_INDICATOR_EN = num("Config", "MODE_INDICATOR_EN");
  f.DPI_LHOLD_CFG_CHG_EN = num("Config", "DPI_LHOLD_CFG_CHG_EN");
  f.DPI_LHOLD_LED_MODE_CHG_EN = num("Config", "DPI_LHOLD_LED_MODE_CHG_EN");
  f.LED_MODE_SW_EN = num("Config", "LED_MODE_SW_EN");
  f.DPI_K4K5DPI_LED_STYLE_CHG_EN = num("Config", "DPI_K4K5DPI_LED_STYLE_CHG_EN");
  f.DPI_LHOLD_LED_ONOFF_EN = num("Config", "DPI_LHOLD_LED_ONOFF_EN");
  f.DPI_K4K5DPI_LED_TYPE = num("Config", "DPI_K4K5DPI_LED_TYPE");
  f.DEV_STRING_EN = num("Config", "DEV_STRING_EN");
  f.MANU_STRING_EN = num("Config", "MANU_STRING_EN");
  f.MANU_STRING = text("Config", "MANU_STRING");
  f.DEV_STRING = text("Config", "DEV_STRING");
  f.LED_NUM = num("Config", "LED_NUM");
  f.LOG_LED_EN = num("Config", "LOG_LED_EN");
  f.LOG_LED_DPI_EN = num("Config", "LOG_LED_DPI_EN");
  f.LOG_LED_MODE = num("Config", "LOG_LED_MODE");
  f.LOG_FOR_CFG_EN = num("Config", "LOG_FOR_CFG_EN");
  f.LOG_LED_SPEED_BRIGHT = num("Config", "LOG_LED_SPEED_BRIGHT");
  f.STARTUP_LED_EN = num("Config", "STARTUP_LED_EN");
  f.CFG_LED_TYPE = num("Config", "CFG_LED_TYPE");

  f.DPI_GEAR_NUM = num("Chip", "DPI_GEAR_NUM");
  // Gears are numbered from 1. A count of zero or less reads none, and the 1000 cap bounds the
  // loop when the count is large.
  for (int n = 1; n <= f.DPI_GEAR_NUM && n <= 1000; ++n) {
    std::string value = text("Chip", std::to_string(n).c_str());
    std::vector<std::string> parts;
    size_t start = 0;
    // Splits on commas and keeps empty fields: "400,800" gives {"400","800"}, "400," gives
    // {"400",""}, and an empty value gives no parts at all.
    while (start <= value.size() && !value.empty()) {
      size_t comma = value.find(',', start);
      if (comma == std::string::npos) comma = value.size();
      parts.push_back(value.substr(start, comma - start));
      start = comma + 1;
    }
    f.DpiGears[n] = std::move(parts);
  }

  // Configuration blocks first: an empty start-up value copies block 3.
  for (int b = 0; b < 4; ++b) f.CfgLed[b] = DecodeLedData(ini.GetString("CFG_LED", std::to_string(b)));
  // When neither condition holds, BootLed keeps its all-zero value.
  if (f.STARTUP_LED_EN != 0 || f.CFG_LED_TYPE == 0) {
    std::string boot = ini.GetString("BOOT_LED", "LED_DATA");
    f.BootLed = boot.empty() ? f.CfgLed[3] : DecodeLedData(boot);
  }
  return f;
}

}  // namespace pelmora::device
