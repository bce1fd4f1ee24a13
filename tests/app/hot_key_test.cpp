// Alt+P on a private X server: the first Pelmora grabs it and hears it;
// a second one (another session's instance on the same display) finds it
// taken and logs so.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "platform/input_sink.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"

extern char** environ;

namespace pelmora::testing {
namespace {

// Starts pelmora with its own runtime folder (so both are "first") on the display.
pid_t StartPelmora(const TempDir& dir, const std::string& name, const std::string& display) {
  // A separate runtime folder per instance, owner-only as XDG runtime folders must be, so neither
  // finds the other's single-instance marker there.
  std::string runtime = dir / ("rt-" + name);
  std::filesystem::create_directory(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  // This is the child's whole environment: only these five variables, with HOME and the config
  // folder inside the temporary folder.
  std::vector<std::string> env = {"DISPLAY=" + display, "XDG_RUNTIME_DIR=" + runtime,
                                  "XDG_CONFIG_HOME=" + (dir / "config"), "HOME=" + dir.path(),
                                  "QT_QPA_PLATFORM=xcb"};
  // The log read below, TestLog.txt, is written into the data folder named here.
  std::vector<std::string> args = {PELMORA_APP_BINARY, "--simulate", "--data-dir", dir / name};
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  for (auto& e : env) envp.push_back(e.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  // Standard output goes to /dev/null; standard error is left to the test's.
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&quiet);
  return pid;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Rereads the whole file every 20 ms; the do-while checks at least once even with a zero limit,
// and a missing file reads as empty.
bool LogShows(const std::string& path, const std::string& text, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  do {
    if (ReadAll(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

// waitpid reaps the child so no zombie outlives the test.
void Stop(pid_t pid) {
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

TEST(HotKey, FirstGrabsAltPAndHearsItSecondFindsItTaken) {
  Xvfb x;
  if (x.display().empty()) GTEST_SKIP() << "Xvfb could not be started";
  TempDir dir;
  pid_t first = StartPelmora(dir, "first", x.display());
  std::string firstLog = dir / "first/TestLog.txt";
  // Keys are sent only after the grab is logged, so they cannot arrive before Alt+P is registered.
  ASSERT_TRUE(LogShows(firstLog, "RegisterHotKey Success", std::chrono::seconds(20))) << ReadAll(firstLog);

  // Alt down, P down and up, Alt up: one Alt+P chord through XTest on the same display.
  auto keys = platform::OpenXTestSink(x.display());
  ASSERT_NE(keys, nullptr);
  keys->Key(KEY_LEFTALT, true);
  keys->Key(KEY_P, true);
  keys->Key(KEY_P, false);
  keys->Key(KEY_LEFTALT, false);
  EXPECT_TRUE(LogShows(firstLog, "WM_HOTKEY Alt+P", std::chrono::seconds(5)));

  // Started while the first holds the grab, so its registration is expected to fail.
  pid_t second = StartPelmora(dir, "second", x.display());
  std::string secondLog = dir / "second/TestLog.txt";
  EXPECT_TRUE(LogShows(secondLog, "RegisterHotKey Error", std::chrono::seconds(20))) << ReadAll(secondLog);
  EXPECT_EQ(ReadAll(secondLog).find("RegisterHotKey Success"), std::string::npos);
  Stop(second);
  Stop(first);
}

}  // namespace
}  // namespace pelmora::testing
