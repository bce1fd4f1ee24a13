// Real-time scheduling of a thread, every path read back from the kernel:
// direct SCHED_RR, RealtimeKit answered by a fake service on a private bus,
// the raised nice level, and nothing. Each case runs on a fresh thread, so
// what it gets dies with it.

#include "platform/realtime.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

// Declared so posix_spawnp can hand the test's own environment to dbus-daemon.
extern char** environ;

namespace pelmora::platform {
namespace {

// What one fresh thread got: the library's result plus the policy, priority and nice level read
// back from the kernel.
struct ThreadState {
  RealtimeResult result;
  int policy = -1;
  int priority = -1;
  int nice = 0;
  pid_t tid = 0;
};

// Runs `setup` then the request on a new thread and reads back what the
// kernel says of that thread.
ThreadState OnFreshThread(const RealtimeOptions& options, const std::function<bool()>& setup = {}) {
  ThreadState s;
  std::thread t([&] {
    // A failed setup returns before the request, leaving tid 0 and policy -1 so the checks fail
    // rather than pass by chance.
    if (setup && !setup()) return;
    s.tid = gettid();
    s.result = MakeCurrentThreadRealtime("test", options);
    // Masked because the kernel reports SCHED_RESET_ON_FORK ORed into the policy when it is set,
    // as the fake service sets it, and the SCHED_RR comparisons would miss.
    s.policy = sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
    sched_param param{};
    sched_getparam(0, &param);
    s.priority = param.sched_priority;
    // On Linux, PRIO_PROCESS with a thread id reads that one thread's nice level.
    s.nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
  });
  t.join();
  return s;
}

bool HaveCapSysNice() {
  // Version 3 takes two data words for 64 capability bits; CAP_SYS_NICE is below 32, so data[0]
  // holds it, and pid 0 means the calling thread.
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  return data[0].effective & (1u << CAP_SYS_NICE);
}

// Drops CAP_SYS_NICE from the calling thread only (capabilities are per
// thread), so it asks like an ordinary user's thread.
bool DropCapSysNice() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  data[0].effective &= ~(1u << CAP_SYS_NICE);
  return syscall(SYS_capset, &header, data) == 0;
}

// Sets a resource limit for the test and puts the old one back after it.
class ScopedLimit {
 public:
  // Saves the current limit, then sets both soft and hard to value; ok() tells whether the kernel
  // took it, and the destructor restores the old pair either way.
  ScopedLimit(int resource, rlim_t value) : resource_(resource) {
    getrlimit(resource_, &old_);
    rlimit l{value, value};
    ok_ = setrlimit(resource_, &l) == 0;
  }
  ~ScopedLimit() { setrlimit(resource_, &old_); }
  bool ok() const { return ok_; }

 private:
  int resource_;
  rlimit old_{};
  bool ok_ = false;
};

// A private bus (dbus-daemon) with a stand-in for RealtimeKit that applies
// what it grants to the asking thread, as the real service does.
class FakeRtkit {
 public:
  int32_t maxPriority = 5;
  int32_t minNice = -8;
  bool refuseRealtime = false;

  ~FakeRtkit() { Stop(); }

  bool Start(std::string& error) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return Fail(error, "pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The daemon's fd 3 becomes the pipe's write end, where --print-address=3 writes the bus
    // address; dup2 clears close-on-exec on that copy only.
    posix_spawn_file_actions_adddup2(&actions, out[1], 3);
    char a0[] = "dbus-daemon", a1[] = "--session", a2[] = "--nofork", a3[] = "--nopidfile",
         a4[] = "--print-address=3";
    char* argv[] = {a0, a1, a2, a3, a4, nullptr};
    const int rc = posix_spawnp(&daemon_, "dbus-daemon", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its write end so a read returns 0 once the daemon exits, ending the wait
    // early.
    close(out[1]);
    if (rc != 0) {
      close(out[0]);
      daemon_ = 0;
      return Fail(error, "cannot start dbus-daemon");
    }
    // The address is one line; wait for it with a deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (address_.find('\n') == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                              std::chrono::steady_clock::now());
      pollfd p{out[0], POLLIN, 0};
      // Each poll gets only the time left of the 20 seconds; a timeout, poll error or no time left
      // ends the loop, and the check after it reports the failure.
      if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      char buf[256];
      const ssize_t n = read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      address_.append(buf, static_cast<size_t>(n));
    }
    close(out[0]);
    if (address_.find('\n') == std::string::npos) return Fail(error, "dbus-daemon printed no address");
    address_.resize(address_.find('\n'));

    // Each step runs only while r is non-negative, so r ends holding the first failure: connect as
    // a client to the private address, export the object with this as userdata, then take the
    // well-known name.
    int r = sd_bus_new(&bus_);
    if (r >= 0) r = sd_bus_set_address(bus_, address_.c_str());
    if (r >= 0) r = sd_bus_set_bus_client(bus_, 1);
    if (r >= 0) r = sd_bus_start(bus_);
    if (r >= 0) r = sd_bus_add_object_vtable(bus_, nullptr, "/org/freedesktop/RealtimeKit1",
                                             "org.freedesktop.RealtimeKit1", kVtable, this);
    if (r >= 0) r = sd_bus_request_name(bus_, "org.freedesktop.RealtimeKit1", 0);
    if (r < 0) return Fail(error, "fake service: " + std::string(strerror(-r)));
    // Dispatches until nothing is pending, then waits at most 50 ms (the argument is in
    // microseconds) so a set stop_ is seen soon; a dispatch error ends the loop.
    loop_ = std::thread([this] {
      while (!stop_) {
        int n = sd_bus_process(bus_, nullptr);
        if (n > 0) continue;
        if (n < 0) break;
        sd_bus_wait(bus_, 50000);
      }
    });
    return true;
  }

  void Stop() {
    // The loop is joined before the bus is closed because it still uses bus_; every step checks
    // its state, so Stop may run again from the destructor.
    stop_ = true;
    if (loop_.joinable()) loop_.join();
    if (bus_) bus_ = sd_bus_flush_close_unref(bus_);
    if (daemon_ > 0) {
      kill(daemon_, SIGTERM);
      waitpid(daemon_, nullptr, 0);
      daemon_ = 0;
    }
  }

  const std::string& address() const { return address_; }
  pid_t askedTid() const { return askedTid_.load(); }
  uint32_t askedPriority() const { return askedPriority_.load(); }

 private:
  bool Fail(std::string& error, const std::string& what) {
    error = what;
    return false;
  }

  static int OnRealtime(sd_bus_message* m, void* self, sd_bus_error* err) {
    auto* f = static_cast<FakeRtkit*>(self);
    uint64_t tid = 0;
    uint32_t priority = 0;
    int r = sd_bus_message_read(m, "tu", &tid, &priority);
    if (r < 0) return r;
    f->askedTid_ = static_cast<pid_t>(tid);
    f->askedPriority_ = priority;
    // The real service refuses a process without an RLIMIT_RTTIME.
    rlimit l{};
    getrlimit(RLIMIT_RTTIME, &l);
    // A priority above maxPriority is refused, so with the default 5 the client must cap its
    // request to what the property reports; an unlimited hard RLIMIT_RTTIME is refused too, so the
    // client must set that limit first.
    if (f->refuseRealtime || l.rlim_max == RLIM_INFINITY || static_cast<int32_t>(priority) > f->maxPriority)
      return sd_bus_error_set(err, "org.freedesktop.DBus.Error.AccessDenied", "Operation not permitted");
    sched_param param{};
    param.sched_priority = static_cast<int>(priority);
    // Changing another thread's policy needs CAP_SYS_NICE, which is why these tests skip without
    // it.
    if (sched_setscheduler(static_cast<pid_t>(tid), SCHED_RR | SCHED_RESET_ON_FORK, &param) != 0)
      return sd_bus_error_set_errno(err, errno);
    return sd_bus_reply_method_return(m, "");
  }

  // Sets the asked nice level on the thread unless it is below minNice: with minNice -8 a request
  // for -11 is refused, so the client gets -8 only by asking within the floor.
  static int OnHighPriority(sd_bus_message* m, void* self, sd_bus_error* err) {
    auto* f = static_cast<FakeRtkit*>(self);
    uint64_t tid = 0;
    int32_t nice = 0;
    int r = sd_bus_message_read(m, "ti", &tid, &nice);
    if (r < 0) return r;
    if (nice < f->minNice)
      return sd_bus_error_set(err, "org.freedesktop.DBus.Error.AccessDenied", "Operation not permitted");
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) != 0) return sd_bus_error_set_errno(err, errno);
    return sd_bus_reply_method_return(m, "");
  }

  // One getter serves all three properties: RTTimeUSecMax as a 64-bit 200000, the other two as
  // 32-bit values from the fields.
  static int GetInt(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply, void* self,
                    sd_bus_error*) {
    auto* f = static_cast<FakeRtkit*>(self);
    if (std::string(property) == "RTTimeUSecMax") return sd_bus_message_append(reply, "x", int64_t{200000});
    return sd_bus_message_append(reply, "i", std::string(property) == "MinNiceLevel" ? f->minNice : f->maxPriority);
  }

  static constexpr sd_bus_vtable kVtable[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_METHOD("MakeThreadRealtime", "tu", "", OnRealtime, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_METHOD("MakeThreadHighPriority", "ti", "", OnHighPriority, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_PROPERTY("MaxRealtimePriority", "i", GetInt, 0, SD_BUS_VTABLE_PROPERTY_CONST),
      SD_BUS_PROPERTY("MinNiceLevel", "i", GetInt, 0, SD_BUS_VTABLE_PROPERTY_CONST),
      SD_BUS_PROPERTY("RTTimeUSecMax", "x", GetInt, 0, SD_BUS_VTABLE_PROPERTY_CONST),
      SD_BUS_VTABLE_END};

  pid_t daemon_ = 0;
  std::string address_;
  sd_bus* bus_ = nullptr;
  std::thread loop_;
  // stop_ is set on the test thread and read by the loop; askedTid_ and askedPriority_ are written
  // by the loop thread and read by the test.
  std::atomic<bool> stop_{false};
  std::atomic<pid_t> askedTid_{0};
  std::atomic<uint32_t> askedPriority_{0};
};

class RealtimeTest : public ::testing::Test {
 protected:
  // The enabled setting outlives a test and one test turns it off, so each test starts with it on.
  void SetUp() override { SetRealtimeEnabled(true); }
  void StartRtkit() {
    std::string error;
    ASSERT_TRUE(rtkit_.Start(error)) << error;
  }
  FakeRtkit rtkit_;
};

TEST_F(RealtimeTest, DirectRequestGetsRoundRobinWithTheRtTimeLimit) {
  if (!HaveCapSysNice()) GTEST_SKIP() << "needs CAP_SYS_NICE (run as root)";
  // Without RealtimeKit only the direct path is tried; the priority 10 checked below is what a
  // request gets when none is given.
  const ThreadState s = OnFreshThread({.tryRtkit = false});
  EXPECT_EQ(s.result.level, RealtimeLevel::kRealtime) << s.result.how;
  EXPECT_EQ(s.policy, SCHED_RR);
  EXPECT_EQ(s.priority, 10);
  rlimit l{};
  getrlimit(RLIMIT_RTTIME, &l);
  // The direct path also caps RLIMIT_RTTIME at no more than 200000 microseconds.
  EXPECT_LE(l.rlim_max, 200000u);
  EXPECT_EQ(RealtimeObtained().level, RealtimeLevel::kRealtime);
}

TEST_F(RealtimeTest, RealtimeKitGrantsRealtimeCappedAtItsMaximum) {
  if (!HaveCapSysNice()) GTEST_SKIP() << "the fake service needs CAP_SYS_NICE to grant";
  StartRtkit();
  const ThreadState s = OnFreshThread({.tryDirect = false, .busAddress = rtkit_.address()});
  EXPECT_EQ(s.result.level, RealtimeLevel::kRealtime) << s.result.how;
  EXPECT_NE(s.result.how.find("RealtimeKit"), std::string::npos);
  EXPECT_EQ(rtkit_.askedTid(), s.tid);
  // 5 is maxPriority: the client read MaxRealtimePriority and lowered its default 10 to it, else
  // OnRealtime would have refused.
  EXPECT_EQ(rtkit_.askedPriority(), 5u);
  EXPECT_EQ(s.policy, SCHED_RR);
  EXPECT_EQ(s.priority, 5);
}

TEST_F(RealtimeTest, RealtimeKitRefusingRealtimeStillRaisesTheNiceLevel) {
  if (!HaveCapSysNice()) GTEST_SKIP() << "the fake service needs CAP_SYS_NICE to grant";
  // Set before Start; every realtime request is refused, so the client falls back to
  // MakeThreadHighPriority.
  rtkit_.refuseRealtime = true;
  StartRtkit();
  const ThreadState s = OnFreshThread({.tryDirect = false, .busAddress = rtkit_.address()});
  EXPECT_EQ(s.result.level, RealtimeLevel::kNice) << s.result.how;
  EXPECT_EQ(s.policy, SCHED_OTHER);
  EXPECT_EQ(s.nice, -8);  // the service's minimum, not the -11 asked for
}

TEST_F(RealtimeTest, RefusedRealtimeFallsBackToTheRaisedNiceLevel) {
  if (!HaveCapSysNice()) GTEST_SKIP() << "needs CAP_SYS_NICE to raise the nice level";
  // A priority the kernel refuses for SCHED_RR; no RealtimeKit to ask.
  const ThreadState s = OnFreshThread({.tryRtkit = false, .priority = 100});
  EXPECT_EQ(s.result.level, RealtimeLevel::kNice) << s.result.how;
  EXPECT_EQ(s.policy, SCHED_OTHER);
  EXPECT_EQ(s.nice, -11);
}

TEST_F(RealtimeTest, WithoutRightsOrRealtimeKitTheThreadStaysAsItWas) {
  if (!HaveCapSysNice()) GTEST_SKIP() << "needs CAP_SYS_NICE to drop it";
  // With both limits at 0 and no capability, the kernel allows neither SCHED_RR nor a nice level
  // below 0; both are put back when the test ends.
  ScopedLimit rtprio(RLIMIT_RTPRIO, 0), nice(RLIMIT_NICE, 0);
  ASSERT_TRUE(rtprio.ok() && nice.ok());
  // No bus at this address: RealtimeKit is absent.
  const ThreadState s = OnFreshThread({.busAddress = "unix:path=/nonexistent/bus"}, DropCapSysNice);
  EXPECT_EQ(s.result.level, RealtimeLevel::kNone) << s.result.how;
  EXPECT_NE(s.result.how.find("RealtimeKit"), std::string::npos) << s.result.how;
  EXPECT_EQ(s.policy, SCHED_OTHER);
  EXPECT_EQ(s.nice, 0);
}

TEST_F(RealtimeTest, TurnedOffLeavesTheThreadAlone) {
  SetRealtimeEnabled(false);
  const ThreadState s = OnFreshThread({});
  EXPECT_EQ(s.result.level, RealtimeLevel::kOff);
  EXPECT_EQ(s.policy, SCHED_OTHER);
  EXPECT_EQ(s.nice, 0);
  EXPECT_EQ(RealtimeObtained().level, RealtimeLevel::kOff);
}

TEST(RealtimeSetting, AbsentOrNonZeroMeansOnAndZeroMeansOff) {
  struct Case {
    const char* text;
    bool on;
  };
  const std::string path = ::testing::TempDir() + "realtime_set.ini";
  for (const Case& c : {Case{"[Set]\nLanguage=1\n", true}, Case{"[Set]\nRealtimeEn=1\n", true},
                        Case{"[Set]\nRealtimeEn=0\n", false}, Case{"", true}}) {
    if (FILE* f = std::fopen(path.c_str(), "w")) {
      std::fputs(c.text, f);
      std::fclose(f);
    }
    // Set to the opposite value first, so each case proves LoadRealtimeSetting changed it.
    SetRealtimeEnabled(!c.on);
    LoadRealtimeSetting(path);
    EXPECT_EQ(RealtimeEnabled(), c.on) << c.text;
  }
  std::remove(path.c_str());
}

}  // namespace
}  // namespace pelmora::platform
