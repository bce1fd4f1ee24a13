#pragma once
// Real-time scheduling for the few threads whose timing is the product (the
// software macro player, the device event listener, the apply thread). A
// thread asks once, at its start; it gets the best of: SCHED_RR set directly
// (root, CAP_SYS_NICE or an rtprio limit), SCHED_RR granted by RealtimeKit
// over the system bus, a raised nice level (directly or from RealtimeKit),
// or nothing. One log line says which.
//
// A thread that runs at real-time priority must never spin: the process's
// RLIMIT_RTTIME is set (RealtimeKit demands it), so a thread that ran
// 200 ms without blocking would end the process.

#include <string>

namespace pelmora::platform {

enum class RealtimeLevel { kOff, kNone, kNice, kRealtime };

struct RealtimeOptions {
  bool tryDirect = true;  // sched_setscheduler / setpriority on our own
  bool tryRtkit = true;   // org.freedesktop.RealtimeKit1
  // The bus RealtimeKit is asked on; empty means the system bus.
  std::string busAddress;
  int priority = 10;     // SCHED_RR priority asked for (capped by RealtimeKit)
  int niceLevel = -11;   // the raised nice level of the fallback
};

struct RealtimeResult {
  RealtimeLevel level = RealtimeLevel::kNone;
  std::string how;  // e.g. "SCHED_RR 10 (direct)"; empty before any thread asked
};

// Raises the calling thread as far as the options and the system allow and
// logs one line naming `thread` and the result. Does nothing (kOff) while
// real-time scheduling is turned off for the process.
RealtimeResult MakeCurrentThreadRealtime(const char* thread, const RealtimeOptions& options = {});

// The user's setting ([Set] RealtimeEn); on unless turned off. Threads that
// are already running keep what they got.
void SetRealtimeEnabled(bool on);
bool RealtimeEnabled();
// Reads that setting from a Set.ini; an absent key means on.
void LoadRealtimeSetting(const std::string& setIniPath);

// The best level any thread of the process obtained so far, for display.
RealtimeResult RealtimeObtained();

const char* RealtimeLevelName(RealtimeLevel level);

}  // namespace pelmora::platform
