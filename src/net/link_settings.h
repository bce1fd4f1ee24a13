#pragma once
// The link's settings in res/Set.ini, section [Link]: the gateway address
// "ssGateUrl" and the registration key "sskey". The key is a secret: it is
// never written to the log.

#include <string>

#include "platform/ini.h"

namespace io::src {

inline constexpr const char* kLinkSection = "Link";
inline constexpr const char* kDefaultGateUrl = "ws://127.0.0.1:59669";

struct LinkSettings {
  std::string url = kDefaultGateUrl;
  std::string key;             // empty when the setting is missing
  std::string dataRoot = ".";  // folder holding res/DodazAzev
};

LinkSettings LoadLinkSettings(const pelmora::platform::Ini& ini);

}  // namespace io::src
