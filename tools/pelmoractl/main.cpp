// pelmoractl: Pelmora from the command line. Global options come before the
// sub-command; the data root is entered before any sub-command runs.

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "commands.h"
#include "log/log.h"
#include "platform/data_root.h"
#include "platform/realtime.h"
#include "sim/emulated_mouse.h"

namespace pelmora::ctl {
namespace {

constexpr const char* kUsage =
    "usage: pelmoractl [OPTIONS] COMMAND [ARGS]\n"
    "\n"
    "Options:\n"
    "  --simulate[=MODEL,...]  plug emulated mice in (default: gm1,gm2); they keep\n"
    "                          their memory in <data root>/sim/MODEL.mem\n"
    "  --simulate-fresh        emulated mice start from factory memory\n"
    "  --data-dir DIR          use DIR as the data root (default ~/.local/share/pelmora)\n"
    "  --trace FILE            write the emulated mice's report trace to FILE\n"
    "  --simulate-fault SPEC   faults of the chosen emulated mouse, comma-separated:\n"
    "                          unplug-after=N (sets), corrupt=ADDR, corrupt-once=ADDR,\n"
    "                          fail-sets-after=N, short-get=N, fail-gets\n"
    "  -q, --quiet             no progress bar and no notes: results and errors only\n"
    "  --help                  show this text\n"
    "  --version               show the version\n"
    "\n"
    "Results go to standard output; errors, notes and the progress bar (drawn\n"
    "only on a terminal) to standard error.\n"
    "\n"
    "Commands:\n"
    "  list                          the supported devices, present or not\n"
    "  stamp [--device N]            the configuration stamp stored in the mouse\n"
    "  macros list                   the macro library's groups and macros\n"
    "  macros export GROUP FILE      write one group to FILE\n"
    "  macros import FILE [--password-file F]\n"
    "  profile show [--device N | --folder F]\n"
    "                                the stored profile of a mouse\n"
    "  apply [--device N] [--force] [--verify] [--then-dump]\n"
    "                                write the stored profile into the mouse\n"
    "  image [--device N | --folder F] [--out FILE] [--hex]\n"
    "                                the configuration image, without sending it\n"
    "  dump [--device N]             what an emulated mouse holds (with --simulate)\n"
    "  sound --mode 2|3|4 --seconds S [--levels FILE] [--device N]\n"
    "                                sound-reactive lighting for S seconds, then the\n"
    "                                mouse's own lighting back\n";

// Built once on first use. Its keys are the exact words accepted as COMMAND, so matching is
// case-sensitive.
const std::map<std::string, Command>& Commands() {
  static const std::map<std::string, Command> table = {
      {"list", CmdList},
      {"stamp", CmdStamp},
      {"macros", CmdMacros},
      {"profile", CmdProfile},
      {"apply", CmdApply},
      {"image", CmdImage},
      {"dump", CmdDump},
      {"sound", CmdSound},
  };
  return table;
}

// Splits text at sep and drops empty pieces: "gm1,,gm2," gives {gm1, gm2}, and "" gives nothing.
// The loop runs while start <= size so that the last piece is still taken. Tracing "a,b": "a" ends
// at 1 and start becomes 2; find then returns npos, so end is 3 and "b" is pushed; start becomes 4
// and the loop stops.
std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(sep, start);
    if (end == std::string::npos) end = text.size();
    if (end > start) out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

}  // namespace

// Reads global options up to the first word that is not one of them and does not start with "--".
// That word must name a command, and every word after it goes to that command unparsed. --help and
// --version return before the command word is checked or anything is touched.
int Main(int argc, char** argv) {
  Context ctx;
  int i = 1;
  for (; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return kExitOk;
    } else if (arg == "--version") {
      std::printf("pelmoractl %s\n", PELMORA_VERSION);
      return kExitOk;
    } else if (arg == "--simulate") {
      ctx.simulate = true;
    } else if (arg.rfind("--simulate=", 0) == 0) {
      ctx.simulate = true;
      // substr(11) drops the 11-character "--simulate=" prefix. "--simulate=" with nothing after
      // it leaves simModels empty, which the default below then fills with gm1,gm2.
      ctx.simModels = Split(arg.substr(11), ',');
    } else if (arg == "--simulate-fresh") {
      ctx.simulateFresh = true;
    } else if (arg == "--quiet" || arg == "-q") {
      ctx.quiet = true;
    } else if (arg == "--simulate-fault") {
      std::string error;
      sim::Faults faults;
      // The spec is parsed here only to fail early with exit 2. The text itself is stored and
      // parsed again when a mouse is chosen.
      if (i + 1 >= argc || !sim::ParseFaults(argv[i + 1], faults, error)) {
        std::fprintf(stderr, "pelmoractl: --simulate-fault: %s\n",
                     i + 1 >= argc ? "needs a value" : error.c_str());
        return kExitUsage;
      }
      ctx.simFaults = argv[++i];
    } else if (arg == "--data-dir" || arg == "--trace") {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "pelmoractl: %s needs a value\n", arg.c_str());
        return kExitUsage;
      }
      (arg == "--data-dir" ? ctx.dataDir.emplace() : ctx.traceFile) = argv[++i];
    } else if (arg.rfind("--", 0) == 0) {
      std::fprintf(stderr, "pelmoractl: unknown option %s\n%s", arg.c_str(), kUsage);
      return kExitUsage;
    } else {
      // The first non-option word ends option parsing, so options written after the command name
      // belong to the command.
      break;
    }
  }
  if (i >= argc) {
    std::fputs(kUsage, stderr);
    return kExitUsage;
  }
  auto command = Commands().find(argv[i]);
  if (command == Commands().end()) {
    std::fprintf(stderr, "pelmoractl: unknown command %s\n%s", argv[i], kUsage);
    return kExitUsage;
  }
  // An explicit model list is kept; plain --simulate, or an empty list, gets the two default
  // models.
  if (ctx.simulate && ctx.simModels.empty()) ctx.simModels = {"gm1", "gm2"};

  std::string error;
  // Entered only once the command word is known to be valid, so usage errors leave the data root
  // untouched. The relative res/Set.ini below is read only after this step.
  if (!platform::EnterDataRoot(ctx.dataDir, ctx.dataRoot, error)) {
    std::fprintf(stderr, "pelmoractl: %s\n", error.c_str());
    return kExitFailure;
  }
  // The command line keeps its own log beside the program's TestLog.txt.
  log::Log::Instance().SetConsoleCopy(false);
  log::Log::Instance().setLogPath("pelmoractl", false);
  platform::LoadRealtimeSetting("res/Set.ini");

  // args holds the words after the command name. A command may change it, as SelectMouse does when
  // it removes --device N.
  std::vector<std::string> args(argv + i + 1, argv + argc);
  int status = command->second(ctx, args);
  // The log is flushed whatever status the command returns.
  log::Log::Instance().Flush();
  return status;
}

}  // namespace pelmora::ctl

int main(int argc, char** argv) { return pelmora::ctl::Main(argc, argv); }
