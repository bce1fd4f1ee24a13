#pragma once
// Settings of the device layer read from the program's settings file
// ("res/Set.ini"). The device list archive is password-protected; its
// password is a setting so that a re-packed archive needs no new build.

#include <string>
#include <string_view>

namespace pelmora::device {

inline constexpr std::string_view kSettingsFile = "res/Set.ini";
inline constexpr std::string_view kDeviceSection = "Device";
inline constexpr std::string_view kArchivePasswordKey = "ArchivePassword";
// The password the shipped archive is encrypted with.
inline constexpr std::string_view kDefaultArchivePassword = "FnjpaUrygJzgiOsof";

// [Device] ArchivePassword of the settings file at `setIniPath`, or the
// default when the file or key is absent or empty.
std::string ArchivePassword(const std::string& setIniPath);

}  // namespace pelmora::device
