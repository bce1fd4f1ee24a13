/*
 * Looks up [Device] ArchivePassword in the given ini file and falls back to the built-in default
 * when it is empty.
 */
#include "device/device_settings.h"

#include "platform/ini.h"

namespace pelmora::device {

std::string ArchivePassword(const std::string& setIniPath) {
  platform::Ini ini(setIniPath);
  std::string value = ini.GetString(kDeviceSection, kArchivePasswordKey);
  return value.empty() ? std::string(kDefaultArchivePassword) : value;
}

}  // namespace pelmora::device
