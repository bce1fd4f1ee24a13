// Entry point of the umockdev tests: the process must run with umockdev's
// preload library, so main() re-executes the binary with it when missing.
// Each test runs in its own process (ctest lists them one by one), as every
// testbed leaks a few descriptors.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace {

constexpr const char* kPreload = "libumockdev-preload.so.0";

bool PreloadActive() {
  const char* preload = std::getenv("LD_PRELOAD");
  return preload && std::strstr(preload, "libumockdev-preload") != nullptr;
}

void Append(const char* name, const std::string& item, const char* separator) {
  const char* old = std::getenv(name);
  const std::string value = old && *old ? std::string(old) + separator + item : item;
  setenv(name, value.c_str(), 1);
}

// A test stuck in a read that is never answered fails after this long
// instead of holding the suite until ctest's own limit.
constexpr std::chrono::seconds kTestBound{120};

// Owned by gtest; the state it shares with its thread is never freed, as the
// thread runs until the process ends.
class Watchdog : public ::testing::EmptyTestEventListener {
 public:
  Watchdog() { std::thread([s = s_] { Run(*s); }).detach(); }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable cv;
    bool armed = false;
    std::string name;
    std::chrono::steady_clock::time_point deadline;
  };

  void OnTestStart(const ::testing::TestInfo& info) override {
    std::lock_guard lock(s_->mutex);
    s_->name = std::string(info.test_suite_name()) + "." + info.name();
    s_->deadline = std::chrono::steady_clock::now() + kTestBound;
    s_->armed = true;
    s_->cv.notify_all();
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    std::lock_guard lock(s_->mutex);
    s_->armed = false;
    s_->cv.notify_all();
  }
  static void Run(State& s) {
    std::unique_lock lock(s.mutex);
    for (;;) {
      if (!s.armed) {
        s.cv.wait(lock);
      } else if (std::chrono::steady_clock::now() < s.deadline) {
        s.cv.wait_until(lock, s.deadline);
      } else {
        std::fprintf(stderr, "%s did not finish within %lld s: failing it\n", s.name.c_str(),
                     static_cast<long long>(kTestBound.count()));
        std::fflush(stderr);
        std::_Exit(1);
      }
    }
  }

  State* s_ = new State;
};

}  // namespace

int main(int argc, char** argv) {
  // Closing a pty master can raise SIGHUP.
  signal(SIGHUP, SIG_IGN);
  if (!PreloadActive()) {
    Append("LD_PRELOAD", kPreload, ":");
    // The sanitizer runtime is then not the first library loaded; it works
    // anyway, but refuses to start unless told not to check.
    Append("ASAN_OPTIONS", "verify_asan_link_order=0", ":");
    execv("/proc/self/exe", argv);
    std::perror("re-executing under umockdev");
    return 1;
  }
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new Watchdog);
  return RUN_ALL_TESTS();
}
