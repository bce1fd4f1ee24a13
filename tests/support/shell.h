#pragma once
// Runs a shell command line and collects what it prints on standard output
// (add "2>&1" to the command for standard error too) and its exit status.

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace pelmora::testing {

struct ShellRun {
  int status = -1;  // the exit status, -1 when it did not exit normally
  std::string out;
};

inline ShellRun RunShell(const std::string& command) {
  ShellRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, pipe)) run.out.append(buf, n);
  int raw = pclose(pipe);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}

}  // namespace pelmora::testing
