// pelmoractl apply / image / dump: write a mouse's stored profile into it
// with a progress bar, build the configuration image without sending it,
// and show what an emulated mouse holds.

#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "commands.h"
#include "device/apply_decision.h"
#include "device/capability.h"
#include "device/commands.h"
#include "device/protocol_family.h"
#include "device_session.h"
#include "platform/atomic_file.h"
#include "platform/ini.h"
#include "profile/apply_state.h"
#include "sim/config_decode.h"

namespace pelmora::ctl {
namespace {

// SelectMouse is given the arguments first, and the loop in CmdApply rejects whatever it leaves
// behind. This text is printed after the first argument that is not --force, --verify or
// --then-dump.
constexpr const char* kApplyUsage =
    "usage: pelmoractl [--simulate] apply [--device N] [--force] [--verify] [--then-dump]\n";
constexpr const char* kImageUsage =
    "usage: pelmoractl [--simulate] image [--device N | --folder MODEL_FOLDER] [--out FILE] [--hex]\n";
constexpr const char* kDumpUsage = "usage: pelmoractl --simulate dump [--device N]\n";

// A model folder is one plain name below res/DodazAzev.
bool PlainName(const std::string& s) {
  // An empty name, "." or ".." would name res/DodazAzev itself or its parent, so they are refused
  // before the character check. Dots inside a name such as "Mouse.v2" still pass.
  if (s.empty() || s == "." || s == "..") return false;
  // Only ASCII letters, digits, '_', '-' and '.' are allowed, so no '/' can lead out of the
  // folder. For example, "A/../B" fails at '/'. The cast to unsigned char keeps isalnum defined
  // for bytes above 127.
  for (char c : s)
    if (!(isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.')) return false;
  return true;
}

// The model's stored profile and everything its buttons refer to, turned
// into an apply object.
struct LoadedProfile {
  // The folder the profile was read from. CmdApply captures it for the stamp callback after
  // LoadProfile returns.
  std::string folder;
  // The stored profile. Its randomNum becomes the request's profileStamp.
  profile::MouseConfig config;
  // Built from config, the capability file and the macro sources. Its state is what Run sends and
  // what BuildImage turns into an image.
  device::MouseApply4th apply;
};

// Works in order: capability file, stored profile, macro sources, then the apply state. It returns
// false with a one-line message in error at the first missing or unreadable file. out.folder is
// set even when it fails.
bool LoadProfile(const std::string& folder, LoadedProfile& out, std::string& error) {
  out.folder = folder;
  bool featureFound = false;
  device::DeviceFeature feature = device::ReadDeviceFeature(folder, &featureFound);
  if (!featureFound) {
    error = "no capability file " + folder + "/Config/DeviceFeature.ini";
    return false;
  }
  // Missing and Failed are reported apart so the user can tell an absent file from an unreadable
  // one. The log carries the detail of a Failed load.
  switch (out.config.Load(folder)) {
    case profile::LoadResult::Loaded:
      break;
    case profile::LoadResult::Missing:
      error = "no stored profile " + profile::MouseConfig::ProfilePath(folder);
      return false;
    case profile::LoadResult::Failed:
      error =
          "the stored profile " + profile::MouseConfig::ProfilePath(folder) + " cannot be read (see the log)";
      return false;
  }
  // The library and the three lists are loaded here because ToApplyState resolves buttons bound to
  // macros, shortcuts, custom entries, gun entries or combos through them.
  macro::MacroLibrary library;
  library.Load();
  macro::MacroList shortcuts(profile::kShortCutListPath), custom(profile::kCustomListPath),
      guns(profile::kGunListPath);
  shortcuts.Load();
  custom.Load();
  guns.Load();
  profile::ComboMacros combos;
  combos.Load(folder);
  // sources only points at these locals. It is used by ToApplyState below, before they go out of
  // scope at return.
  profile::MacroSources sources{&library, &shortcuts, &custom, &guns, &combos};
  // Any nonzero integer under Macro/UseRandomDelay in res/Set.ini counts as on. The path is
  // relative to the working directory.
  const bool randomDelay = platform::Ini("res/Set.ini").GetInt("Macro", "UseRandomDelay") != 0;

  // Replaces whatever state out.apply held with one built from this profile, capability, macro
  // sources and delay choice.
  out.apply.SetState(profile::ToApplyState(out.config, feature, sources, randomDelay));
  return true;
}

// Receives the callbacks of the apply run started in CmdApply. Each callback takes mutex_, so
// drawn_ and the stderr writes stay consistent if callbacks come from more than one thread.
class TerminalProgress : public device::ApplyObserver {
 public:
  // The bar redraws one line with carriage returns: only a terminal shows
  // that as a bar; a log or a pipe would collect every frame.
  explicit TerminalProgress(bool quiet) : draw_(!quiet && ::isatty(STDERR_FILENO)) {}

  // Expects percent from 0 to 100. For 50: filled = 50*40/100 = 20, giving 20 '#', 20 blanks and "
  // 50%". The leading \r makes each frame overwrite the last.
  void OnProgress(int percent) override {
    if (!draw_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    constexpr int kWidth = 40;
    const int filled = percent * kWidth / 100;
    std::fprintf(stderr, "\r[%s%s] %3d%%", std::string(filled, '#').c_str(),
                 std::string(kWidth - filled, ' ').c_str(), percent);
    std::fflush(stderr);
    // Records that a bar line is open without a line end, so OnFinished closes it.
    drawn_ = true;
  }
  // Prints whether or not the bar is drawn, since a refusal must be seen even with --quiet or
  // without a terminal.
  void OnRefused(const device::ApplyOutcome& outcome) override {
    std::lock_guard<std::mutex> lock(mutex_);
    std::fprintf(stderr, "pelmoractl: apply refused, nothing was sent: %s\n", outcome.reason.c_str());
  }
  // Ends the bar line only if one was drawn, so later output starts on its own line and nothing
  // extra goes to a log.
  void OnFinished(const device::ApplyOutcome&) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (drawn_) std::fputc('\n', stderr);
  }

 private:
  // Fixed at construction: false with --quiet or when stderr is not a terminal, and then
  // OnProgress does nothing.
  const bool draw_;
  std::mutex mutex_;
  bool drawn_ = false;
};

// Decodes a copy of the emulated mouse's memory and prints it as JSON indented by two spaces on
// stdout.
void PrintDecoded(const std::shared_ptr<sim::EmulatedMouse>& mouse) {
  auto memory = mouse->Memory();
  std::printf("%s\n", sim::DecodeConfiguration(memory).dump(2).c_str());
}

}  // namespace

// Selects a mouse, loads its stored profile, runs the apply on a worker thread while drawing
// progress, and reports the outcome. Exit codes: usage for bad arguments, failure for a profile
// that cannot load or an apply that fails, ok when written or skipped.
int CmdApply(Context& ctx, const std::vector<std::string>& arguments) {
  DeviceSession session(ctx);
  std::vector<std::string> args = arguments;
  int exitCode = kExitOk;
  const int row = session.SelectMouse(args, exitCode);
  if (row < 0) return exitCode;
  bool force = false, thenDump = false, verify = false;
  for (const std::string& arg : args) {
    if (arg == "--force") {
      force = true;
    } else if (arg == "--verify") {
      verify = true;
    } else if (arg == "--then-dump") {
      thenDump = true;
    } else {
      std::fprintf(stderr, "pelmoractl: unknown argument %s\n%s", arg.c_str(), kApplyUsage);
      return kExitUsage;
    }
  }
  // Checked before the profile is loaded, so a usage error is reported before any file is read.
  if (thenDump && !ctx.simulate) {
    std::fprintf(stderr, "pelmoractl: --then-dump reads an emulated mouse; add --simulate\n");
    return kExitUsage;
  }
  // Points into the finder's table, so it is valid only while session lives.
  const device::DeviceEntry* mouse = &session.finder().Row(static_cast<size_t>(row));
  std::string error;
  LoadedProfile loaded;
  if (!LoadProfile(device::ResourceFolder(*mouse), loaded, error)) {
    std::fprintf(stderr, "pelmoractl: %s\n", error.c_str());
    return kExitFailure;
  }

  // As the main window does on selection: the row's handle is the current one.
  device::SetCurrentHandle(mouse->hDevWr);
  // handle and currentHandle are both the row's handle, matching the SetCurrentHandle call just
  // made. profileStamp lets the decision compare the profile with the stamp the mouse holds; force
  // makes it write even when they match.
  device::ApplyRequest request;
  request.family = mouse->IsStore;
  request.handle = mouse->hDevWr;
  request.currentHandle = mouse->hDevWr;
  request.apply = loaded.apply;
  request.profileStamp = loaded.config.randomNum;
  request.force = force;
  request.imageCacheKey = mouse->DevFolder;
  request.verify = verify;

  // The lambda captures this local by reference. It stores a new stamp into the model's profile
  // file, and outcome.stampStored tells whether it succeeded.
  const std::string folder = loaded.folder;
  device::ApplyDecision decision(
      [&folder](uint16_t stamp) { return profile::StoreProfileStamp(folder, stamp); });
  TerminalProgress progress(ctx.quiet);
  // Run takes the request by move and returns the thread. Wait blocks until it ends, so the
  // outcome read below is final.
  std::unique_ptr<device::ApplyThd> thread = decision.Run(std::move(request), progress);
  thread->Wait();
  // Cleared only after the wait, so no handle stays current once the apply has finished.
  device::SetCurrentHandle(nullptr);
  const device::ApplyOutcome& outcome = thread->outcome();
  // With --then-dump stdout carries only the decoded configuration; the
  // outcome is then a note on stderr, which --quiet leaves out.
  FILE* info = thenDump ? stderr : stdout;
  // False only with both --then-dump and --quiet. The warning and the failure message below print
  // either way.
  const bool say = !(thenDump && ctx.quiet);
  int status = kExitOk;
  // Skipped means the mouse already holds this profile's stamp and nothing was sent. deviceStamp
  // is the stamp it holds.
  if (outcome.status == device::ApplyStatus::Skipped) {
    if (say)
      std::fprintf(info, "%s already holds this profile (stamp %d); nothing written (--force writes anyway)\n",
                   mouse->DevName.c_str(), outcome.deviceStamp);
  } else if (outcome.ok()) {
    if (say) {
      std::fprintf(info, "%s: profile written", mouse->DevName.c_str());
      // Block count and stamp appear only for families that hold a memory image, for example " (12
      // blocks that changed, stamp 345, verified)". Other families print just "profile written".
      if (device::FamilyOf(mouse->IsStore).HoldsImage())
        std::fprintf(info, " (%d blocks%s, stamp %d%s)", outcome.blocksSent,
                     outcome.differential ? " that changed" : "", outcome.stamp, verify ? ", verified" : "");
      std::fprintf(info, "\n");
      if (outcome.blocksRewritten > 0 && say)
        std::fprintf(stderr, "pelmoractl: note: %d block(s) read back wrong once and were written again\n",
                     outcome.blocksRewritten);
    }
    // A zero stamp is taken as no new stamp. The warning appears only for a nonzero stamp that the
    // callback could not store.
    if (outcome.stamp != 0 && !outcome.stampStored)
      std::fprintf(stderr, "pelmoractl: warning: the new stamp could not be stored in the profile file\n");
  } else {
    std::fprintf(stderr, "pelmoractl: apply failed: %s%s%s\n", device::ApplyStatusText(outcome.status),
                 outcome.reason.empty() ? "" : ": ", outcome.reason.c_str());
    status = kExitFailure;
  }
  // Runs after a failure too, showing what the emulated mouse holds. MouseAt yields nothing for a
  // path without an emulated mouse, and then nothing is printed.
  if (thenDump) {
    if (auto emulated = session.MouseAt(mouse->DevPath)) PrintDecoded(emulated);
  }
  return status;
}

// Loads a model's stored profile and prints or writes the image BuildImage makes from it, without
// sending anything. With --folder no device session is opened at all.
int CmdImage(Context& ctx, const std::vector<std::string>& arguments) {
  std::vector<std::string> args = arguments;
  std::string folderName, out, error;
  bool hex = false, deviceGiven = false;
  std::vector<std::string> deviceArgs;
  for (size_t i = 0; i < args.size(); ++i) {
    // An option that takes a value counts only when one follows. A trailing "--out" falls to the
    // error branch. A repeated option keeps its last value.
    if ((args[i] == "--folder" || args[i] == "--out" || args[i] == "--device") && i + 1 < args.size()) {
      if (args[i] == "--device") {
        deviceGiven = true;
        // Only the --device pair is kept for SelectMouse. When none is given it gets an empty list
        // and picks its default row.
        deviceArgs = {args[i], args[i + 1]};
      } else {
        (args[i] == "--folder" ? folderName : out) = args[i + 1];
      }
      ++i;
    } else if (args[i] == "--hex") {
      hex = true;
    } else {
      std::fprintf(stderr, "pelmoractl: unknown or incomplete argument %s\n%s", args[i].c_str(), kImageUsage);
      return kExitUsage;
    }
  }
  if (!folderName.empty() && deviceGiven) {
    std::fprintf(stderr, "pelmoractl: give either --device or --folder\n%s", kImageUsage);
    return kExitUsage;
  }

  std::string folder;
  if (!folderName.empty()) {
    if (!PlainName(folderName)) {
      std::fprintf(stderr, "pelmoractl: \"%s\" is not a model folder name\n", folderName.c_str());
      return kExitUsage;
    }
    // Relative to the working directory. PlainName above keeps it to one folder below
    // res/DodazAzev.
    folder = "./res/DodazAzev/" + folderName;
  } else {
    DeviceSession session(ctx);
    int exitCode = kExitOk;
    const int row = session.SelectMouse(deviceArgs, exitCode);
    if (row < 0) return exitCode;
    const device::DeviceEntry& mouse = session.finder().Row(static_cast<size_t>(row));
    // A family that takes direct commands has no memory image, so it is refused before the profile
    // is loaded.
    if (!device::FamilyOf(mouse.IsStore).HoldsImage()) {
      std::fprintf(stderr, "pelmoractl: %s takes direct commands, not a memory image\n",
                   mouse.DevName.c_str());
      return kExitFailure;
    }
    folder = device::ResourceFolder(mouse);
  }

  LoadedProfile loaded;
  if (!LoadProfile(folder, loaded, error)) {
    std::fprintf(stderr, "pelmoractl: %s\n", error.c_str());
    return kExitFailure;
  }
  // Any status other than Ok comes with a message in build.error, and nothing is printed or
  // written.
  device::ImageBuild build = loaded.apply.BuildImage();
  if (build.status != device::ImageStatus::Ok) {
    std::fprintf(stderr, "pelmoractl: the image cannot be sent: %s\n", build.error.c_str());
    return kExitFailure;
  }

  std::string text;
  // Each line is the block address in four hex digits, then its bytes, for example "0100: 0A FF
  // 03".
  if (hex) {
    // One line per block as the mouse would receive it.
    for (const device::Block& block : device::SplitBlocks(build.image)) {
      char line[16];
      std::snprintf(line, sizeof line, "%04X:", block.address);
      text += line;
      for (uint8_t b : block.data) {
        std::snprintf(line, sizeof line, " %02X", b);
        text += line;
      }
      text += "\n";
    }
  } else {
    // One key per image address with the byte as its value, for example "0x0100": 10, indented by
    // one space.
    nlohmann::json doc = nlohmann::json::object();
    for (const auto& [address, byte] : build.image) {
      char key[8];
      std::snprintf(key, sizeof key, "0x%04X", address);  // fixed width keeps the keys in address order
      doc[key] = byte;
    }
    text = doc.dump(1) + "\n";
  }
  // Without --out the text goes to stdout. Otherwise WriteFileAtomic writes it, and a failed write
  // is the only error here.
  if (out.empty()) {
    std::fputs(text.c_str(), stdout);
  } else if (!platform::WriteFileAtomic(out, text)) {
    std::fprintf(stderr, "pelmoractl: cannot write %s\n", out.c_str());
    return kExitFailure;
  }
  return kExitOk;
}

// Prints the decoded memory of the selected emulated mouse. --simulate is required, and after
// SelectMouse no other argument is allowed.
int CmdDump(Context& ctx, const std::vector<std::string>& arguments) {
  if (!ctx.simulate) {
    std::fprintf(stderr, "pelmoractl: dump reads an emulated mouse; add --simulate\n%s", kDumpUsage);
    return kExitUsage;
  }
  DeviceSession session(ctx);
  std::vector<std::string> args = arguments;
  int exitCode = kExitOk;
  const int row = session.SelectMouse(args, exitCode);
  if (row < 0) return exitCode;
  if (!args.empty()) {
    std::fprintf(stderr, "pelmoractl: unknown argument %s\n%s", args.front().c_str(), kDumpUsage);
    return kExitUsage;
  }
  // The row's device path finds the emulated mouse; a row without one is refused below.
  auto emulated = session.MouseAt(session.finder().Row(static_cast<size_t>(row)).DevPath);
  if (!emulated) {
    std::fprintf(stderr, "pelmoractl: device %d is not an emulated mouse\n", row);
    return kExitFailure;
  }
  PrintDecoded(emulated);
  return kExitOk;
}

}  // namespace pelmora::ctl
