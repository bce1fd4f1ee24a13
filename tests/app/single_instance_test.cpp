// One Pelmora per session, between two real processes.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/temp_dir.h"

// posix_spawn is handed environ, so each child inherits the XDG and QT_QPA variables the test
// sets.
extern char** environ;

namespace pelmora::testing {
namespace {

// Starts args[0] with args as its argument list, ending in a null pointer; returns -1 when
// posix_spawn fails, otherwise the child's pid.
pid_t Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  // The c_str pointers stay valid while args lives, which covers the spawn call.
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawn does no PATH search, so args[0] must be a path to the binary.
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

// Exit code, or -1 when the process did not end within the time.
int WaitExit(pid_t pid, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    // WNOHANG polls without blocking; a normal exit gives its status, and any other end, such as a
    // signal, gives 128.
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

std::string ReadAll(const std::string& path) {
  // A missing file gives an empty string, so the waits that read logs simply keep polling.
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Checks ready every 20 ms and returns true on the first success, or false once limit has passed.
bool WaitFor(const std::function<bool()>& ready, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

TEST(SingleInstance, SecondStartShowsTheFirstAndExitsZero) {
  TempDir dir;
  std::string runtime = dir / "runtime";
  std::filesystem::create_directory(runtime);
  // The runtime folder is given owner-only permissions before the first start, which creates
  // pelmora.sock inside it.
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);

  pid_t first = Spawn({PELMORA_APP_BINARY, "--simulate", "--data-dir", dir / "first"});
  ASSERT_GT(first, 0);
  std::string log = dir / "first/TestLog.txt";
  ASSERT_TRUE(WaitFor(
      [&] {
        // The first counts as ready only when its socket exists and its log has reached
        // "windowinit JumpDev"; only then can a second start find it running.
        return std::filesystem::exists(runtime + "/pelmora.sock") &&
               ReadAll(log).find("windowinit JumpDev") != std::string::npos;
      },
      std::chrono::seconds(20)));

  // The second start uses its own data folder; it must exit 0 within 10 seconds without creating
  // that folder.
  pid_t second = Spawn({PELMORA_APP_BINARY, "--simulate", "--data-dir", dir / "second"});
  ASSERT_GT(second, 0);
  EXPECT_EQ(WaitExit(second, std::chrono::seconds(10)), 0);
  // The second never built a window or a data root of its own.
  EXPECT_FALSE(std::filesystem::exists(dir / "second"));
  // The first's log must record the second start's request to show the window.
  EXPECT_TRUE(WaitFor(
      [&] { return ReadAll(log).find("a second start asked to show the window") != std::string::npos; },
      std::chrono::seconds(5)));
  // The first is still running.
  EXPECT_EQ(WaitExit(first, std::chrono::milliseconds(100)), -1);
  // Ending the session ends it through its shutdown steps.
  ::kill(first, SIGTERM);
  // SIGTERM must end the first with exit code 0 after it logs "shutting down".
  EXPECT_EQ(WaitExit(first, std::chrono::seconds(5)), 0);
  EXPECT_NE(ReadAll(log).find("shutting down"), std::string::npos);

  // With the first gone, the lock is free again.
  pid_t third = Spawn({PELMORA_APP_BINARY, "--simulate", "--data-dir", dir / "third"});
  ASSERT_GT(third, 0);
  // The third start must get as far as "windowinit JumpDev" in its own log, as the first did.
  EXPECT_TRUE(WaitFor(
      [&] { return ReadAll(dir / "third/TestLog.txt").find("windowinit JumpDev") != std::string::npos; },
      std::chrono::seconds(20)));
  ::kill(third, SIGTERM);
  // The third's exit code is not checked; the wait only lets it end before the test returns.
  WaitExit(third, std::chrono::seconds(5));
}

}  // namespace
}  // namespace pelmora::testing
