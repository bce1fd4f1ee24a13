/*
 * Fetches one URL through libcurl into a string or into a file. HttpGet and DownloadFile each fill
 * a Sink and hand it to Perform. Perform checks the URL with AllowedFetchUrl, sets the transfer
 * options from HttpLimits, and turns the libcurl outcome, an overflow or a write failure into one
 * error text. OnData enforces the byte cap as data arrives, and OnProgress lets another thread
 * stop the transfer through the cancel flag.
 */
#include "app/http_fetch.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>

#include "log/log.h"

namespace pelmora::app {
namespace {

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

// Where the received bytes go: a string or a file, with the size cap.
struct Sink {
  uint64_t max = 0;
  uint64_t received = 0;
  bool overflow = false;
  // Only one target is used: a non-null text receives the bytes, otherwise they are written to fd.
  std::string* text = nullptr;
  int fd = -1;
  bool writeFailed = false;
};

size_t OnData(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const size_t n = size * count;
  // Checked before anything is stored, so a chunk that would pass max is dropped whole: with max
  // 100 and 90 received, a 20-byte chunk sets overflow and leaves 90 bytes stored.
  if (sink->received + n > sink->max) {
    sink->overflow = true;
    return 0;  // ends the transfer with CURLE_WRITE_ERROR
  }
  sink->received += n;
  if (sink->text) {
    sink->text->append(data, n);
    return n;
  }
  size_t done = 0;
  while (done < n) {
    const ssize_t w = ::write(sink->fd, data + done, n - done);
    // A write interrupted by a signal is retried, and a short write loops on the remainder.
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      sink->writeFailed = true;
      return 0;
    }
    done += static_cast<size_t>(w);
  }
  return n;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* cancel = static_cast<const std::atomic<bool>*>(user);
  // A nonzero return makes libcurl abort with CURLE_ABORTED_BY_CALLBACK, which Perform reports as
  // cancelled.
  return cancel && cancel->load() ? 1 : 0;
}

bool IsLoopback(const std::string& host) {
  return host == "127.0.0.1" || host == "localhost" || host == "::1" || host == "[::1]";
}

// One GET into the sink. status and error are filled.
bool Perform(const std::string& url, const HttpLimits& limits, Sink& sink, long& status, std::string& error) {
  HttpGlobalInit();
  if (!AllowedFetchUrl(url, error)) return false;
  Easy easy(curl_easy_init());
  if (!easy) {
    error = "libcurl could not start";
    return false;
  }
  char errbuf[CURL_ERROR_SIZE] = {};
  CURL* c = easy.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  if (limits.cancel) {
    // Progress callbacks only run when NOPROGRESS is 0, so the cancel flag is polled only when the
    // limits carry one.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, limits.cancel);
  } else {
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 1L);
  }
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https,http");
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total.count()));
  // A size the server announces is refused up front; OnData enforces the same cap for answers that
  // give no length.
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBytes));
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnData);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  const CURLcode rc = curl_easy_perform(c);
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  // Overflow is tested first because OnData's zero return also makes rc a write error, which would
  // otherwise be reported as a generic libcurl failure.
  if (sink.overflow || rc == CURLE_FILESIZE_EXCEEDED) {
    error = "the answer is larger than " + std::to_string(limits.maxBytes) + " bytes";
    return false;
  }
  if (sink.writeFailed) {
    error = std::string("cannot write the file: ") + std::strerror(errno);
    return false;
  }
  if (rc == CURLE_ABORTED_BY_CALLBACK) {
    error = "cancelled";
    return false;
  }
  if (rc != CURLE_OK) {
    error = errbuf[0] ? errbuf : curl_easy_strerror(rc);
    return false;
  }
  if (status != 200) {
    error = "HTTP status " + std::to_string(status);
    return false;
  }
  return true;
}

}  // namespace

void HttpGlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool AllowedFetchUrl(const std::string& url, std::string& why) {
  std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
  if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    why = "not a URL: " + url;
    return false;
  }
  char* scheme = nullptr;
  char* host = nullptr;
  curl_url_get(u.get(), CURLUPART_SCHEME, &scheme, 0);
  curl_url_get(u.get(), CURLUPART_HOST, &host, 0);
  const std::string s = scheme ? scheme : "";
  const std::string h = host ? host : "";
  curl_free(scheme);
  curl_free(host);
  if (s == "https") return true;
  if (s == "http" && IsLoopback(h)) return true;
  why = "only https addresses are fetched: " + url;
  return false;
}

HttpResult HttpGet(const std::string& url, const HttpLimits& limits) {
  HttpResult r;
  Sink sink;
  sink.max = limits.maxBytes;
  sink.text = &r.body;
  r.ok = Perform(url, limits, sink, r.status, r.error);
  return r;
}

DownloadResult DownloadFile(const std::string& url, const std::string& folder, const std::string& name,
                            const HttpLimits& limits) {
  DownloadResult r;
  std::string file = name;
  if (file.empty()) {
    const size_t slash = url.find_last_of('/');
    file = slash == std::string::npos ? url : url.substr(slash + 1);
    file = file.substr(0, file.find_first_of("?#"));
  }
  // A URL ending in "/" has an empty last part and lands here, as do names that would leave the
  // folder.
  if (file.empty() || file == "." || file == ".." || file.find('/') != std::string::npos) {
    r.error = "no file name in " + url;
    return r;
  }
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::string target = folder + "/" + file;
  // mkstemp replaces the six X's with a unique suffix in the target folder, so the later rename
  // stays within one file system.
  std::string temp = target + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    r.error = "cannot create a file in " + folder + ": " + std::strerror(errno);
    return r;
  }
  // Readable by the user's other programs, never executable.
  ::fchmod(fd, 0644);
  Sink sink;
  sink.max = limits.maxBytes;
  sink.fd = fd;
  long status = 0;
  bool ok = Perform(url, limits, sink, status, r.error);
  // The data is synced before the rename, and close errors also fail the download; only the first
  // error text is kept.
  if (ok && ::fsync(fd) != 0) {
    r.error = std::string("cannot write the file: ") + std::strerror(errno);
    ok = false;
  }
  if (::close(fd) != 0 && ok) {
    r.error = std::string("cannot write the file: ") + std::strerror(errno);
    ok = false;
  }
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
    r.error = std::string("cannot name the file: ") + std::strerror(errno);
    ok = false;
  }
  // Any failure removes the temporary file; the target is only touched by a successful rename.
  if (!ok) {
    ::unlink(temp.c_str());
    return r;
  }
  r.ok = true;
  r.path = target;
  return r;
}

}  // namespace pelmora::app
