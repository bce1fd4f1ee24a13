#pragma once
// The update query: the updater's description (VersionInfo.json) names the
// server, product and installed version; the server answers
// {"code": 200, "data": {"total": N}} with N newer versions. Anything else
// (no file, no answer, an HTTP error, a body of other types) means no update.

#include <optional>
#include <string>

#include "app/http_fetch.h"

namespace pelmora::app {

inline constexpr const char* kVersionInfoPath = "res/Version/VersionInfo.json";
inline constexpr const char* kLocalVersionPath = "res/Version/LocalVersion.json";
inline constexpr const char* kServerVersionPath = "./SeverVersion.json";

// update_url + product_name + "/" + version; nullopt (why filled) when the
// file is missing or its fields are not texts.
std::optional<std::string> UpdateQueryUrl(const std::string& versionInfoPath, std::string& why);

// The number of newer versions in a server answer; nullopt (why filled) for
// a body that is not the expected JSON with the expected types.
std::optional<long long> ParseUpdateAnswer(const std::string& body, std::string& why);

// Blocking: reads the description, asks the server, logs why when the answer
// is no. True when at least one newer version exists.
bool IsUpdateAvailable(const std::string& versionInfoPath = kVersionInfoPath, const HttpLimits& limits = {});

// LocalVersion.json: "LocalVersion" {"CurVersion", "SeverCenterURL"}.
struct LocalVersion {
  std::string CurVersion = "0";
  std::string SeverCenterURL = "0";
};
bool ReadLocalVersion(const std::string& path, LocalVersion& out);
// SeverVersion.json: "SeverVersion" {"MaxVersion"}; false when missing or bad.
bool ReadServerVersion(const std::string& path, std::string& maxVersion);

}  // namespace pelmora::app
