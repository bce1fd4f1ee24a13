/*
 * Reads the gateway address and key from the [Link] section, falling back to the default address
 * when it is missing; the key's value is never logged, only its absence.
 */
#include "net/link_settings.h"

#include "log/log.h"

namespace io::src {

namespace log = pelmora::log;

LinkSettings LoadLinkSettings(const pelmora::platform::Ini& ini) {
  LinkSettings s;
  s.url = ini.GetString(kLinkSection, "ssGateUrl");
  if (s.url.empty()) {
    log::Error("Config::getStr not find <%s>", "ssGateUrl");
    s.url = kDefaultGateUrl;
  }
  log::Info("Config::getStr %s=%s", "ssGateUrl", s.url.c_str());
  s.key = ini.GetString(kLinkSection, "sskey");
  // No built-in fallback: without the setting the gateway decides.
  if (s.key.empty()) log::Error("Config::getStr not find <%s>", "sskey");
  return s;
}

}  // namespace io::src
