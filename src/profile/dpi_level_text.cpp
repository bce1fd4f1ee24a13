#include "profile/dpi_level_text.h"

#include "device/capability.h"
#include "log/log.h"
#include "profile/mouse_config.h"

namespace pelmora::profile {

std::optional<DpiLevelText> ReadDpiLevelText(const std::string& deviceFolder, int level) {
  if (level < 0 || level >= kDpiLevels) return std::nullopt;
  MouseConfig config;
  if (config.Load(deviceFolder) != LoadResult::Loaded) return std::nullopt;
  const device::DeviceFeature feature = device::ReadDeviceFeature(deviceFolder);
  // Shown as the mouse page shows it: a gear above the table's top is the
  // top gear, gear 0 is gear 1.
  int gear = config.dpiLevels[level].gear;
  if (feature.DPI_GEAR_NUM > 0 && gear > feature.DPI_GEAR_NUM) gear = feature.DPI_GEAR_NUM;
  if (gear < 1) gear = 1;
  auto it = feature.DpiGears.find(gear);
  if (it == feature.DpiGears.end() || it->second.empty() || it->second.front().empty()) {
    log::Warning("DPI gear %d of %s has no display text", gear, deviceFolder.c_str());
    return std::nullopt;
  }
  DpiLevelText text;
  text.value = it->second.front();
  text.profile = config.curporfile >= 0 && config.curporfile < kProfileCount ? config.curporfile : 0;
  return text;
}

}  // namespace pelmora::profile
