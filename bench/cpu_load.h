#pragma once
// CPU-bound processes at normal priority for the length of a scope: the load
// a game or a compile puts on the machine while a macro plays. One process
// per core by default; they die with the benchmark (SIGKILL at the end of
// the scope, or when the benchmark itself dies).

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>
#include <vector>

namespace pelmora::bench {

class CpuLoad {
 public:
  explicit CpuLoad(unsigned processes = std::thread::hardware_concurrency()) {
    for (unsigned i = 0; i < processes; ++i) {
      const pid_t pid = fork();
      if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        volatile unsigned long spin = 0;
        for (;;) spin = spin + 1;
      }
      if (pid > 0) children_.push_back(pid);
    }
  }
  ~CpuLoad() {
    for (pid_t pid : children_) kill(pid, SIGKILL);
    for (pid_t pid : children_) waitpid(pid, nullptr, 0);
  }
  CpuLoad(const CpuLoad&) = delete;
  CpuLoad& operator=(const CpuLoad&) = delete;

  unsigned processes() const { return static_cast<unsigned>(children_.size()); }

 private:
  std::vector<pid_t> children_;
};

}  // namespace pelmora::bench
