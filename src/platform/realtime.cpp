#include "platform/realtime.h"

#include <sched.h>
#include <sys/resource.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>

#include "log/log.h"
#include "platform/ini.h"

namespace pelmora::platform {
namespace {

constexpr const char* kRtkitName = "org.freedesktop.RealtimeKit1";
constexpr const char* kRtkitPath = "/org/freedesktop/RealtimeKit1";
// The longest a real-time thread may run without blocking; RealtimeKit
// refuses processes without such a limit.
constexpr int64_t kRtTimeMicros = 200000;
// A bus that does not answer must not hold a thread that is about to play.
constexpr uint64_t kBusTimeoutMicros = 2000000;

std::atomic<bool> gEnabled{true};
std::mutex gObtainedMutex;
RealtimeResult gObtained{RealtimeLevel::kNone, ""};
bool gAsked = false;

pid_t ThreadId() { return static_cast<pid_t>(gettid()); }

// Lowers RLIMIT_RTTIME to `micros` unless it is lower already.
bool LimitRtTime(int64_t micros) {
  rlimit limit{};
  if (getrlimit(RLIMIT_RTTIME, &limit) != 0) return false;
  const rlim_t want = static_cast<rlim_t>(micros);
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max <= want && limit.rlim_cur <= limit.rlim_max) return true;
  limit.rlim_cur = limit.rlim_max = want;
  return setrlimit(RLIMIT_RTTIME, &limit) == 0;
}

bool DirectRealtime(int priority) {
  if (!LimitRtTime(kRtTimeMicros)) return false;
  sched_param param{};
  param.sched_priority = priority;
  // Programs we start must not inherit real-time scheduling.
  return sched_setscheduler(0, SCHED_RR | SCHED_RESET_ON_FORK, &param) == 0;
}

bool DirectNice(int nice) {
  if (setpriority(PRIO_PROCESS, static_cast<id_t>(ThreadId()), nice) != 0) return false;
  errno = 0;
  return getpriority(PRIO_PROCESS, static_cast<id_t>(ThreadId())) == nice && errno == 0;
}

// One connection to RealtimeKit for one request; closed when done.
class RtkitBus {
 public:
  explicit RtkitBus(const std::string& address) {
    int r = 0;
    if (address.empty()) {
      r = sd_bus_open_system(&bus_);
    } else {
      r = sd_bus_new(&bus_);
      if (r >= 0) r = sd_bus_set_address(bus_, address.c_str());
      if (r >= 0) r = sd_bus_set_bus_client(bus_, 1);
      if (r >= 0) r = sd_bus_start(bus_);
    }
    if (r < 0) {
      error_ = std::string("no bus: ") + std::strerror(-r);
      Close();
      return;
    }
    sd_bus_set_method_call_timeout(bus_, kBusTimeoutMicros);
  }
  ~RtkitBus() { Close(); }
  RtkitBus(const RtkitBus&) = delete;
  RtkitBus& operator=(const RtkitBus&) = delete;

  bool open() const { return bus_ != nullptr; }
  const std::string& error() const { return error_; }

  template <typename T>
  bool Property(const char* name, char type, T& out) {
    sd_bus_error err = SD_BUS_ERROR_NULL;
    const int r = sd_bus_get_property_trivial(bus_, kRtkitName, kRtkitPath, kRtkitName, name, &err, type, &out);
    return Done(r, err);
  }

  bool MakeThreadRealtime(pid_t tid, uint32_t priority) {
    sd_bus_error err = SD_BUS_ERROR_NULL;
    const int r = sd_bus_call_method(bus_, kRtkitName, kRtkitPath, kRtkitName, "MakeThreadRealtime", &err, nullptr,
                                     "tu", static_cast<uint64_t>(tid), priority);
    return Done(r, err);
  }

  bool MakeThreadHighPriority(pid_t tid, int32_t nice) {
    sd_bus_error err = SD_BUS_ERROR_NULL;
    const int r = sd_bus_call_method(bus_, kRtkitName, kRtkitPath, kRtkitName, "MakeThreadHighPriority", &err,
                                     nullptr, "ti", static_cast<uint64_t>(tid), nice);
    return Done(r, err);
  }

 private:
  bool Done(int r, sd_bus_error& err) {
    if (r < 0) error_ = err.message ? err.message : std::strerror(-r);
    sd_bus_error_free(&err);
    return r >= 0;
  }
  void Close() {
    if (bus_) bus_ = sd_bus_flush_close_unref(bus_);
  }

  sd_bus* bus_ = nullptr;
  std::string error_;
};

RealtimeResult Ask(const RealtimeOptions& options) {
  if (options.tryDirect && DirectRealtime(options.priority))
    return {RealtimeLevel::kRealtime, "SCHED_RR " + std::to_string(options.priority) + " (direct)"};

  std::string rtkitError;
  std::optional<RtkitBus> rtkit;
  if (options.tryRtkit) {
    rtkit.emplace(options.busAddress);
    if (rtkit->open()) {
      int32_t maxPriority = 0;
      int64_t rtTimeMax = kRtTimeMicros;
      if (rtkit->Property("MaxRealtimePriority", 'i', maxPriority) && maxPriority > 0 &&
          rtkit->Property("RTTimeUSecMax", 'x', rtTimeMax) && LimitRtTime(std::min(rtTimeMax, kRtTimeMicros))) {
        const int priority = std::min(options.priority, static_cast<int>(maxPriority));
        if (rtkit->MakeThreadRealtime(ThreadId(), static_cast<uint32_t>(priority)))
          return {RealtimeLevel::kRealtime, "SCHED_RR " + std::to_string(priority) + " (RealtimeKit)"};
      }
    }
    rtkitError = rtkit->error();
  }

  if (options.tryDirect && DirectNice(options.niceLevel))
    return {RealtimeLevel::kNice, "nice " + std::to_string(options.niceLevel) + " (direct)"};

  if (rtkit && rtkit->open()) {
    int32_t minNice = options.niceLevel;
    if (rtkit->Property("MinNiceLevel", 'i', minNice)) {
      const int nice = std::max(options.niceLevel, static_cast<int>(minNice));
      if (nice < 0 && rtkit->MakeThreadHighPriority(ThreadId(), nice))
        return {RealtimeLevel::kNice, "nice " + std::to_string(nice) + " (RealtimeKit)"};
    }
    rtkitError = rtkit->error();
  }
  std::string why = "not permitted";
  if (options.tryRtkit && !rtkitError.empty()) why += "; RealtimeKit: " + rtkitError;
  return {RealtimeLevel::kNone, why};
}

void Remember(const RealtimeResult& result) {
  std::lock_guard lock(gObtainedMutex);
  if (!gAsked || static_cast<int>(result.level) > static_cast<int>(gObtained.level)) gObtained = result;
  gAsked = true;
}

}  // namespace

RealtimeResult MakeCurrentThreadRealtime(const char* thread, const RealtimeOptions& options) {
  if (!gEnabled.load()) {
    RealtimeResult off{RealtimeLevel::kOff, "turned off"};
    Remember(off);
    log::Info("%s: normal scheduling (real-time scheduling turned off)", thread);
    return off;
  }
  RealtimeResult result = Ask(options);
  Remember(result);
  if (result.level == RealtimeLevel::kNone)
    log::Info("%s: normal scheduling (%s)", thread, result.how.c_str());
  else
    log::Info("%s: %s", thread, result.how.c_str());
  return result;
}

void SetRealtimeEnabled(bool on) { gEnabled = on; }

void LoadRealtimeSetting(const std::string& setIniPath) {
  const std::string value = Ini(setIniPath).GetString("Set", "RealtimeEn");
  SetRealtimeEnabled(value.empty() || Ini::ParseInt(value) != 0);
}
bool RealtimeEnabled() { return gEnabled.load(); }

RealtimeResult RealtimeObtained() {
  std::lock_guard lock(gObtainedMutex);
  return gObtained;
}

const char* RealtimeLevelName(RealtimeLevel level) {
  switch (level) {
    case RealtimeLevel::kOff: return "off";
    case RealtimeLevel::kNone: return "normal";
    case RealtimeLevel::kNice: return "raised priority";
    case RealtimeLevel::kRealtime: return "real-time";
  }
  return "normal";
}

}  // namespace pelmora::platform
