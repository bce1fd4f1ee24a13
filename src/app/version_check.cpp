/*
 * Builds the update query from the updater's JSON description, fetches it, and turns the server's
 * answer into a count of newer versions. It also reads the local and server version files.
 * IsUpdateAvailable runs UpdateQueryUrl, then HttpGet, then ParseUpdateAnswer, and any failure
 * along the way is logged and read as no update. ReadJson and Member turn unreadable files,
 * malformed JSON and absent keys into empty results rather than exceptions.
 */
#include "app/version_check.h"

#include <nlohmann/json.hpp>

#include "log/log.h"
#include "platform/atomic_file.h"

namespace pelmora::app {
namespace {

using Json = nlohmann::json;

std::optional<Json> ReadJson(const std::string& path) {
  std::string text;
  if (!platform::ReadFile(path, text)) return std::nullopt;
  // Parsing without exceptions yields a discarded value on malformed text, checked on the next
  // line.
  Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  return j;
}

const Json* Member(const Json& obj, const char* key) {
  // A non-object gives null here, so chained lookups such as data then total need no separate type
  // check on the outer value.
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

}  // namespace

std::optional<std::string> UpdateQueryUrl(const std::string& versionInfoPath, std::string& why) {
  const auto info = ReadJson(versionInfoPath);
  if (!info) {
    why = versionInfoPath + " cannot be read";
    return std::nullopt;
  }
  const Json* base = Member(*info, "update_url");
  const Json* product = Member(*info, "product_name");
  const Json* version = Member(*info, "version");
  if (!base || !product || !version || !base->is_string() || !product->is_string() || !version->is_string()) {
    why = versionInfoPath + ": update_url, product_name and version must be texts";
    return std::nullopt;
  }
  // The parts are joined with no separator after update_url: base "B/", product "P" and version
  // "1.2" give "B/P/1.2", so the base must end in its own slash.
  return base->get<std::string>() + product->get<std::string>() + "/" + version->get<std::string>();
}

std::optional<long long> ParseUpdateAnswer(const std::string& body, std::string& why) {
  const Json answer = Json::parse(body, nullptr, false);
  if (answer.is_discarded() || !answer.is_object()) {
    why = "the answer is not a JSON object";
    return std::nullopt;
  }
  const Json* code = Member(answer, "code");
  if (!code || !code->is_number_integer()) {
    why = "\"code\" is missing or not an integer";
    return std::nullopt;
  }
  if (code->get<long long>() != 200) {
    // dump keeps the value's JSON form, so a code of 404 reads "code" is 404.
    why = "\"code\" is " + code->dump();
    return std::nullopt;
  }
  const Json* data = Member(answer, "data");
  // A missing data member, or one that is not an object, leaves total null and takes the error
  // branch.
  const Json* total = data ? Member(*data, "total") : nullptr;
  if (!total || !total->is_number_integer()) {
    why = "\"data\".\"total\" is missing or not an integer";
    return std::nullopt;
  }
  return total->get<long long>();
}

bool IsUpdateAvailable(const std::string& versionInfoPath, const HttpLimits& limits) {
  std::string why;
  const auto url = UpdateQueryUrl(versionInfoPath, why);
  if (!url) {
    log::Info("update check: %s", why.c_str());
    return false;
  }
  const HttpResult r = HttpGet(*url, limits);
  if (!r.ok) {
    log::Warning("update check: %s", r.error.c_str());
    return false;
  }
  const auto total = ParseUpdateAnswer(r.body, why);
  if (!total) {
    log::Warning("update check: unexpected answer, taken as no update: %s", why.c_str());
    return false;
  }
  log::Info("update check: %lld newer version(s)", *total);
  // A total of zero or below counts as no update.
  return *total > 0;
}

bool ReadLocalVersion(const std::string& path, LocalVersion& out) {
  const auto j = ReadJson(path);
  const Json* local = j ? Member(*j, "LocalVersion") : nullptr;
  // True as soon as the LocalVersion member exists; fields that are absent or not texts leave
  // out's earlier values, the defaults being "0".
  if (!local) return false;
  const Json* cur = Member(*local, "CurVersion");
  const Json* url = Member(*local, "SeverCenterURL");
  if (cur && cur->is_string()) out.CurVersion = cur->get<std::string>();
  if (url && url->is_string()) out.SeverCenterURL = url->get<std::string>();
  return true;
}

bool ReadServerVersion(const std::string& path, std::string& maxVersion) {
  const auto j = ReadJson(path);
  const Json* server = j ? Member(*j, "SeverVersion") : nullptr;
  const Json* max = server ? Member(*server, "MaxVersion") : nullptr;
  // On false, maxVersion is left untouched.
  if (!max || !max->is_string()) return false;
  maxVersion = max->get<std::string>();
  return true;
}

}  // namespace pelmora::app
