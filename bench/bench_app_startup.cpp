// Start-up of the program: from process start to the main window shown with
// two emulated mice, and the resident memory once it runs. Prints the median
// start-up time as a ratio to its bound.
//
// Two measurements: (1) "--screenshot", which exits right after the window
// has been built, shown and drawn (no tray, listener or hot key); (2) a
// normal start, timed until its log reports the end of the start-up steps.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"
#include "stats.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kBoundMs = 1000.0;  // a configurator should be there within a second
constexpr int kRuns = 9;

pid_t Spawn(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The program's console copy of its log would drown the figures.
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&quiet);
  return pid;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

using pelmora::bench::Median;

long RssKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

}  // namespace

int main() {
  pelmora::testing::TempDir dir;
  std::string runtime = dir / "runtime";
  std::filesystem::create_directory(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  std::string data = dir / "data";
  // The data root is seeded once; later starts find it in place, as a user's would.
  {
    pid_t pid =
        Spawn({PELMORA_APP_BINARY, "--simulate", "--data-dir", data, "--screenshot", dir / "warm.png"});
    waitpid(pid, nullptr, 0);
  }

  std::vector<double> shot;
  for (int i = 0; i < kRuns; ++i) {
    auto start = Clock::now();
    pid_t pid = Spawn({PELMORA_APP_BINARY, "--simulate", "--data-dir", data, "--screenshot", dir / "s.png"});
    int status = 0;
    waitpid(pid, &status, 0);
    shot.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }

  std::vector<double> full;
  long rss = -1;
  for (int i = 0; i < kRuns; ++i) {
    std::string log = data + "/TestLog.txt";
    std::filesystem::remove(log);
    auto start = Clock::now();
    pid_t pid = Spawn({PELMORA_APP_BINARY, "--simulate", "--data-dir", data});
    while (ReadAll(log).find("RegisterHotKey") == std::string::npos &&
           Clock::now() - start < std::chrono::seconds(20))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    full.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (i == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      rss = RssKb(pid);
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }

  double shotMs = Median(shot), fullMs = Median(full);
  std::printf(
      "start-up to the window drawn (--screenshot), median of %d: %.1f ms, ratio to %.0f ms bound: %.3f\n",
      kRuns, shotMs, kBoundMs, shotMs / kBoundMs);
  std::printf("start-up to the end of windowinit (normal start), median of %d: %.1f ms, ratio: %.3f\n", kRuns,
              fullMs, fullMs / kBoundMs);
  std::printf("resident memory after start-up: %ld KiB\n", rss);
  return 0;
}
