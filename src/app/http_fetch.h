#pragma once
// HTTP GET through libcurl with the program's rules: https only (plain http
// only to the loopback address, for tests), certificates checked, redirects
// never followed, connect timeout 5 s and total 15 s, and a cap on the size
// of what is received. Blocking: call it from a worker thread.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

namespace pelmora::app {

// curl_global_init, once per process (start-up calls it; later calls do
// nothing).
void HttpGlobalInit();

struct HttpLimits {
  std::chrono::milliseconds connect{5000};
  std::chrono::milliseconds total{15000};
  uint64_t maxBytes = 64 * 1024;
  // When set and it becomes true, the transfer stops (the owner is closing).
  const std::atomic<bool>* cancel = nullptr;
};

struct HttpResult {
  bool ok = false;   // a complete answer with status 200
  long status = 0;   // HTTP status, 0 when none arrived
  std::string body;  // what arrived (also for other statuses)
  std::string error;
};

// Is this URL one the program may fetch? Fills why when not.
bool AllowedFetchUrl(const std::string& url, std::string& why);

HttpResult HttpGet(const std::string& url, const HttpLimits& limits = {});

struct DownloadResult {
  bool ok = false;
  std::string path;  // the file written, only when ok
  std::string error;
};

// Downloads url into folder/name (name: the URL's last path part when
// empty). The data goes to a temporary file of the folder that is renamed
// over the target only when the whole answer arrived with status 200 and
// was written; anything else leaves no file and is a failure. The file is
// never made executable.
DownloadResult DownloadFile(const std::string& url, const std::string& folder, const std::string& name = {},
                            const HttpLimits& limits = {});

}  // namespace pelmora::app
