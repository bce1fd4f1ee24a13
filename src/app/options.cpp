/*
 * Turns argv into an Options record and holds the usage text. ParseOptions walks the arguments
 * once, left to right. Options that take a value consume the next argument through a shared
 * lambda. The first malformed or unknown option stops parsing and leaves a message in error. Fault
 * specs and screenshot names are checked here, although only their text is kept. Arguments not
 * starting with "--" are kept as commandLine, joined by blanks.
 */
#include "app/options.h"

#include <cstdlib>

#include "sim/emulated_mouse.h"

namespace pelmora::app {

// Printed to stdout for --help, and after the error message when the command line is malformed.
const char* const kUsage =
    "usage: pelmora [OPTIONS]\n"
    "\n"
    "  --simulate[=MODEL,...]  plug emulated mice in (default: gm1,gm2); they keep\n"
    "                          their memory in <data root>/sim/MODEL.mem\n"
    "  --simulate-fresh        emulated mice start from factory memory\n"
    "  --trace FILE            write the emulated mice's report trace to FILE at exit\n"
    "  --simulate-fault SPEC   faults of the emulated mice, comma-separated: fail-gets,\n"
    "                          short-get=N, fail-sets-after=N, unplug-after=N,\n"
    "                          corrupt=ADDR, corrupt-once=ADDR\n"
    "  --data-dir DIR          use DIR as the data root (default ~/.local/share/pelmora)\n"
    "  -silent                 start hidden in the tray when autostart asks for it\n"
    "  --screenshot FILE       render the window to a PNG after start-up and exit\n"
    "  --screenshot-of WINDOW  what --screenshot renders: main (default), nodevice,\n"
    "                          noaccess (with --simulate), msg, msg2, msg3, msg4,\n"
    "                          poppush, setting (its pages:\n"
    "                          setting-hard, -more, -about, -phone), softversion,\n"
    "                          macro, macro-record, macro-edit, macro-xy, macro-delay,\n"
    "                          macro-pwd, macro-timing, mouse-keys, mouse-adv,\n"
    "                          mouse-light, mouse-sound, popmousekey (its pages:\n"
    "                          popmousekey-macro, -gun), popmousekeysel,\n"
    "                          popcolor, popapply or popapply-failed\n"
    "  --screenshot-scale N    render at N times the size (2: 200 %)\n"
    "  --help                  show this text\n"
    "  --version               show the version\n"
    "\n"
    "  ctl commands: pelmoractl --help\n";

namespace {
// Splits at commas and drops empty pieces: "gm1,,gm2," gives {"gm1","gm2"}, and an empty text
// gives an empty vector. The loop runs while start <= size so that a last piece ending at the
// text's end is still taken. start = end + 1 then passes the size and ends the loop.
std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}
}  // namespace

bool ParseOptions(int argc, char** argv, Options& out, std::string& error) {
  std::string rest;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Takes the next argument as the option's value and moves i past it, so the loop never sees
    // that argument again. At the last argument it sets error and fails.
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) {
        error = arg + " needs a value";
        return false;
      }
      into = argv[++i];
      return true;
    };
    // --help and --version only set flags and parsing goes on, so a later bad option still makes
    // the call fail.
    if (arg == "--help" || arg == "-h") {
      out.help = true;
    } else if (arg == "--version") {
      out.version = true;
    } else if (arg == "--simulate") {
      out.simulate = true;
    } else if (arg.rfind("--simulate=", 0) == 0) {
      out.simulate = true;
      out.simModels = Split(arg.substr(11));
    } else if (arg == "--simulate-fresh") {
      out.simulateFresh = true;
    } else if (arg == "--trace") {
      if (!value(out.traceFile)) return false;
    } else if (arg == "--simulate-fault") {
      if (!value(out.simFaults)) return false;
      // The faults are parsed only to reject a bad spec now: out keeps the text and the parsed
      // value is dropped. Main parses the text again.
      sim::Faults faults;
      std::string why;
      if (!sim::ParseFaults(out.simFaults, faults, why)) {
        error = "--simulate-fault: " + why;
        return false;
      }
    } else if (arg == "--data-dir") {
      std::string dir;
      if (!value(dir)) return false;
      out.dataDir = dir;
    } else if (arg == "--screenshot") {
      if (!value(out.screenshot)) return false;
    } else if (arg == "--screenshot-of") {
      if (!value(out.screenshotOf)) return false;
      // These are the names Screenshot and its helpers render. A name not listed here is refused
      // before any window is built.
      static const char* kKnown[] = {
          "main", "nodevice", "noaccess", "msg", "msg2", "msg3", "msg4", "poppush", "setting", "setting-hard",
          "setting-more", "setting-about", "setting-phone", "softversion", "macro", "macro-record",
          "macro-edit", "macro-xy", "macro-delay", "macro-pwd", "macro-timing",
          // the mouse page's tabs and pop-ups
          "mouse-keys", "mouse-adv", "mouse-light", "mouse-sound", "popmousekey", "popmousekey-macro",
          "popmousekey-gun", "popmousekeysel", "popcolor", "popapply", "popapply-failed"};
      bool known = false;
      for (const char* k : kKnown) known = known || out.screenshotOf == k;
      if (!known) {
        error = "unknown window for --screenshot-of: " + out.screenshotOf;
        return false;
      }
    } else if (arg == "--screenshot-scale") {
      std::string text;
      if (!value(text)) return false;
      char* end = nullptr;
      // strtod stops at the first character that is not part of a number, so *end != '\0' rejects
      // trailing text such as "2x". An empty value parses as 0 with end at its start, so the range
      // check refuses it.
      double scale = std::strtod(text.c_str(), &end);
      if (*end != '\0' || scale < 0.5 || scale > 4) {
        error = "--screenshot-scale takes a number from 0.5 to 4";
        return false;
      }
      out.screenshotScale = scale;
    } else if (arg.rfind("--", 0) == 0) {
      error = "unknown option " + arg;
      return false;
    } else {
      if (!rest.empty()) rest += ' ';
      rest += arg;
    }
  }
  // This default covers both a bare --simulate and a --simulate= whose list split to nothing.
  if (out.simulate && out.simModels.empty()) out.simModels = {"gm1", "gm2"};
  out.commandLine = rest;
  return true;
}

}  // namespace pelmora::app
