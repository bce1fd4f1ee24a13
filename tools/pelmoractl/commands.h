#pragma once
// Sub-commands of pelmoractl. Each lives in its own cmd_<name>.cpp; main.cpp
// parses the global options, enters the data root and dispatches.

#include <optional>
#include <string>
#include <vector>

namespace pelmora::ctl {

struct Context {
  std::optional<std::string> dataDir;  // --data-dir
  std::string dataRoot;                // the root in use (current directory)
  bool simulate = false;               // --simulate[=MODEL,...]
  std::vector<std::string> simModels;  // model keys to plug in
  std::string traceFile;               // --trace FILE
  bool simulateFresh = false;          // --simulate-fresh
  std::string simFaults;               // --simulate-fault SPEC: armed on the chosen mouse
  bool quiet = false;                  // --quiet: results and errors only
};

// Exit codes shared by every sub-command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitNoDevice = 3;
inline constexpr int kExitPermission = 4;

// args: the words after the sub-command's name.
using Command = int (*)(Context& ctx, const std::vector<std::string>& args);

int CmdList(Context& ctx, const std::vector<std::string>& args);     // list
int CmdStamp(Context& ctx, const std::vector<std::string>& args);    // stamp [--device N]
int CmdMacros(Context& ctx, const std::vector<std::string>& args);   // macros list|export|import
int CmdProfile(Context& ctx, const std::vector<std::string>& args);  // profile show
int CmdApply(Context& ctx, const std::vector<std::string>& args);    // apply [--device N] [--force]
int CmdImage(Context& ctx, const std::vector<std::string>& args);    // image [--device N] [--out FILE]
int CmdDump(Context& ctx, const std::vector<std::string>& args);     // dump [--device N]
int CmdSound(Context& ctx, const std::vector<std::string>& args);    // sound --mode M --seconds S

}  // namespace pelmora::ctl
