#pragma once
// A private PulseAudio server for one test: a null sink "pelmora_null",
// reachable only through its own socket, started and stopped by PID. Every
// wait has a deadline.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/shell.h"

extern char** environ;

namespace pelmora::sound::testing {

class PulseServer {
 public:
  PulseServer() {
    char pattern[] = "/tmp/pelmora-pulse.XXXXXX";
    if (mkdtemp(pattern)) dir_ = pattern;
  }
  ~PulseServer() {
    Stop();
    for (pid_t p : players_) Kill(p);
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }

  const std::string& Dir() const { return dir_; }
  std::string Address() const { return "unix:" + dir_ + "/native"; }

  // Starts the server and waits until it answers (up to 10 s).
  bool Start() {
    if (dir_.empty() || pid_ > 0) return false;
    pid_ = Spawn({"pulseaudio", "-n", "--daemonize=no", "--use-pid-file=no", "--exit-idle-time=-1",
                  "--disable-shm=yes", "--load=module-null-sink sink_name=pelmora_null",
                  "--load=module-native-protocol-unix auth-anonymous=1 socket=" + dir_ + "/native"},
                 dir_ + "/server.log");
    if (pid_ <= 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      if (Pactl("info") == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  void Stop() {
    if (pid_ > 0) Kill(pid_);
    pid_ = -1;
  }

  int Pactl(const std::string& args) const {
    return pelmora::testing::RunShell("PULSE_SERVER=" + Address() + " pactl " + args + " >/dev/null 2>&1").status;
  }

  // A stereo sine of `seconds` at `amplitude` of full scale, as a WAV file.
  std::string Tone(double amplitude, int seconds) const {
    const std::string file = dir_ + "/tone" + std::to_string(static_cast<int>(amplitude * 100)) + ".wav";
    pelmora::testing::RunShell("sox -n -r 44100 -c 2 " + file + " synth " + std::to_string(seconds) +
                               " sine 440 vol " + std::to_string(amplitude) + " 2>&1");
    return file;
  }

  // Plays a file into `sink` in the background; stopped by StopPlaying or
  // at the end of the test.
  pid_t Play(const std::string& file, const std::string& sink) {
    pid_t p = Spawn({"paplay", "--server=" + Address(), "--device=" + sink, file}, dir_ + "/paplay.log");
    if (p > 0) players_.push_back(p);
    return p;
  }
  void StopPlaying() {
    for (pid_t p : players_) Kill(p);
    players_.clear();
  }

 private:
  static pid_t Spawn(const std::vector<std::string>& args, const std::string& logFile) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }

  // SIGTERM, up to 5 s for it to go, then SIGKILL.
  static void Kill(pid_t pid) {
    kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      if (waitpid(pid, nullptr, WNOHANG) == pid) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }

  std::string dir_;
  pid_t pid_ = -1;
  std::vector<pid_t> players_;
};

}  // namespace pelmora::sound::testing
