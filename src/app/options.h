#pragma once
// The pelmora command line.

#include <optional>
#include <string>
#include <vector>

namespace pelmora::app {

struct Options {
  bool help = false;
  bool version = false;
  bool simulate = false;
  std::vector<std::string> simModels;  // default gm1, gm2
  bool simulateFresh = false;          // emulated mice start from factory memory
  std::string traceFile;               // emulated mice's report trace, written at exit
  std::string simFaults;               // faults armed on every emulated mouse (sim::ParseFaults)
  std::optional<std::string> dataDir;
  std::string screenshot;  // PNG to render and exit
  std::string screenshotOf = "main";
  double screenshotScale = 1.0;  // 2: rendered at 200 %  // main, msg, msg2, msg3, msg4, poppush, nodevice
  // The arguments that are not ours, joined by blanks: "-silent" exactly is
  // the silent start.
  std::string commandLine;
};

// False with a message for a malformed command line.
bool ParseOptions(int argc, char** argv, Options& out, std::string& error);
extern const char* const kUsage;

}  // namespace pelmora::app
