// pelmoractl profile show: the stored profile of a mouse model folder, with
// the names the program shows for its assignments, DPI levels and lighting.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "commands.h"
#include "device/capability.h"
#include "device/device_table.h"
#include "device_session.h"
#include "macro/macro_library.h"
#include "macro/macro_list.h"
#include "platform/atomic_file.h"
#include "profile/combo_macros.h"
#include "profile/key_assign.h"
#include "profile/key_names.h"
#include "profile/mouse_config.h"

namespace pelmora::ctl {

namespace {

// Printed for any argument form CmdProfile does not accept.
constexpr const char* kUsage =
    "usage: pelmoractl profile show [--device N | --folder MODEL_FOLDER]\n"
    "  N: a mouse row of 'pelmoractl list' (default: the first mouse plugged in)\n"
    "  MODEL_FOLDER: a folder below res/DodazAzev, for example MouseA\n";

// A model folder is one plain name below res/DodazAzev.
bool PlainName(const std::string& s) {
  // Refuses empty, "." and "..", which would name res/DodazAzev itself or its parent.
  if (s.empty() || s == "." || s == "..") return false;
  // Only ASCII letters, digits, '_', '-' and '.' pass, so no '/' can lead out of res/DodazAzev.
  for (char c : s)
    if (!(isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.')) return false;
  return true;
}

// Keeps the low 24 bits as six upper-case hex digits: 0x12ABCDEF gives "#ABCDEF".
std::string Hex(uint32_t colour) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%06X", colour & 0xFFFFFFu);
  return buf;
}

// Joins the texts listed for a gear with '/', for example {"800", "1600"} gives "800/1600". It
// returns "?" for an unknown gear or one with no texts.
std::string GearText(const device::DeviceFeature& f, int gear) {
  auto it = f.DpiGears.find(gear);
  if (it == f.DpiGears.end() || it->second.empty()) return "?";
  std::string text;
  for (const std::string& t : it->second) text += (text.empty() ? "" : "/") + t;
  return text;
}

// "LedName" of each mode in led.json, empty where absent.
std::vector<std::string> LedModeNames(const std::string& folder) {
  // Keys "0" to "13" are looked up as strings. A missing file leaves every name empty. A parse
  // error is caught, leaving the names taken so far, and a key without a string LedName stays
  // empty.
  std::vector<std::string> names(14);
  std::string text;
  if (!platform::ReadFile(folder + "/Config/led.json", text)) return names;
  try {
    profile::Json doc = profile::Json::parse(text);
    for (size_t n = 0; n < names.size(); ++n) {
      auto it = doc.find(std::to_string(n));
      if (it != doc.end() && it->is_object() && it->contains("LedName") && (*it)["LedName"].is_string())
        names[n] = (*it)["LedName"].get<std::string>();
    }
  } catch (const std::exception&) {
  }
  return names;
}

// Prints the stored profile of one model folder under root. A missing capability file only drops
// the model line and the button limit. A damaged profile is still shown with a note on stderr;
// only a missing one fails.
int ShowProfile(const std::string& root, const std::string& folderName) {
  const std::string dodaz = root + "/res/DodazAzev/";
  const std::string folder = dodaz + folderName;
  bool featureFound = false;
  const device::DeviceFeature feature = device::ReadDeviceFeature(folder, &featureFound);
  profile::MouseConfig config;
  config.soundWaveOffered = true;
  switch (config.Load(folder)) {
    case profile::LoadResult::Missing:
      std::fprintf(stderr, "no profile in %s\n", folder.c_str());
      return kExitFailure;
    case profile::LoadResult::Failed:
      std::fprintf(stderr, "the profile of %s is damaged; showing what could be read\n", folder.c_str());
      break;
    case profile::LoadResult::Loaded:
      break;
  }
  profile::KeyNameTable names;
  names.Load(dodaz + "Language/LanguageText.json");
  // Runs after the name table and capability are loaded, since the button texts are built from
  // both.
  config.RefreshKeyTexts(names, feature);

  macro::MacroLibrary library(macro::LibraryPaths::Under(root));
  const bool libraryOk = library.Load() != macro::LoadStatus::kFailed;
  macro::MacroList guns(dodaz + "PUBG.json");
  const bool gunsOk = guns.Load() != macro::LoadStatus::kFailed;
  profile::ComboMacros combos;
  const bool combosOk = combos.Load(folder) != macro::LoadStatus::kFailed;
  // A source whose load failed is passed as null. The shortcut and custom lists are not named here
  // and keep their default values.
  const profile::MacroSources sources{.library = libraryOk ? &library : nullptr,
                                      .guns = gunsOk ? &guns : nullptr,
                                      .combos = combosOk ? &combos : nullptr};

  std::printf("Folder: %s\n", folder.c_str());
  if (featureFound) std::printf("Model: %s\n", feature.MouseName.c_str());
  // Stored indices start at 0 and are shown from 1, as with the DPI level below.
  std::printf("Current key profile: %d\n", config.curporfile + 1);
  // Uses the capability's KeyNum only when it lies in 1..kButtonCount; otherwise all kButtonCount
  // buttons are shown.
  const int buttons = featureFound && feature.KeyNum > 0 && feature.KeyNum <= profile::kButtonCount
                          ? feature.KeyNum
                          : profile::kButtonCount;
  for (int p = 0; p < profile::kProfileCount; ++p) {
    std::printf("Key profile %d:\n", p + 1);
    for (int b = 0; b < buttons; ++b) {
      const profile::KeyBinding& k = config.profiles[p].at(profile::ButtonName(b));
      std::printf("  button %-2d code %-4d %s\n", b, k.keyValue,
                  profile::ResolveText(k, p, sources, names).c_str());
    }
  }

  std::printf("DPI levels (current %d):\n", config.cruseldpi + 1);
  for (int n = 0; n < profile::kDpiLevels; ++n) {
    const profile::DpiLevel& d = config.dpiLevels[n];
    std::printf("  level %d  %-3s gear %-2d %-8s %s\n", n + 1, d.enabled ? "on" : "off", d.gear,
                GearText(feature, d.gear).c_str(), Hex(d.colour).c_str());
  }
  std::printf("Polling rate option %d, fire control %d\n", config.rateusbvalue, config.firevalue);

  const std::vector<std::string> modes = LedModeNames(folder);
  // A selected mode outside the read names gets no name, and the line then shows only the number.
  const std::string modeName = config.curselmode >= 0 && config.curselmode < static_cast<int>(modes.size())
                                   ? modes[config.curselmode]
                                   : "";
  std::printf("Lighting: mode %d%s%s%s, brightness %d, speed %d, symmetry %s, direction %d%s\n",
              config.curselmode, modeName.empty() ? "" : " (", modeName.c_str(), modeName.empty() ? "" : ")",
              config.brightnessvalue, config.frequencyvalue, config.issysmetry ? "on" : "off",
              config.directionsel, config.BLedForCfgEn ? ", follows the configuration" : "");
  std::printf("  colours:");
  for (const profile::LedColorSlot& c : config.ledColors)
    std::printf(" %s%s", Hex(c.colour).c_str(), c.enabled ? "" : "(off)");
  std::printf("\n");
  std::printf("Sound-wave lighting: %s, mode %d\n", config.curStartFlag ? "on" : "off", config.curSoundMode);
  return kExitOk;
}

}  // namespace

// Accepts "show" alone (first mouse plugged in), "show --folder NAME" or "show --device N". Every
// folder, whichever way it was found, passes PlainName before ShowProfile reads it.
int CmdProfile(Context& ctx, const std::vector<std::string>& argsIn) {
  if (argsIn.empty() || argsIn[0] != "show") {
    std::fputs(kUsage, stderr);
    return kExitUsage;
  }
  std::vector<std::string> args(argsIn.begin() + 1, argsIn.end());
  std::string folder;
  if (args.size() == 2 && args[0] == "--folder") {
    folder = args[1];
  } else if (args.empty()) {
    // The first mouse plugged in.
    DeviceSession session(ctx);
    int status = kExitOk;
    const int row = session.SelectMouse(args, status);
    if (row < 0) return status;
    folder = session.finder().Row(static_cast<size_t>(row)).DevFolder;
  } else if (args.size() == 2 && args[0] == "--device") {
    // Any mouse row of the table: its stored profile needs no device.
    char* end = nullptr;
    // With the end check, "2x" is refused. An empty string, a negative number or one past the last
    // row is refused too, with the usage exit code.
    const long n = std::strtol(args[1].c_str(), &end, 10);
    DeviceSession session(ctx);
    const auto& rows = session.finder().Devices();
    if (args[1].empty() || *end != '\0' || n < 0 || static_cast<size_t>(n) >= rows.size()) {
      std::fprintf(stderr, "profile show: there is no device %s (see 'pelmoractl list')\n", args[1].c_str());
      return kExitUsage;
    }
    const device::DeviceEntry& row = rows[static_cast<size_t>(n)];
    // Only mouse rows that are not placeholders have a model folder to read.
    if (row.DevType != device::kDevMouse || row.IsPlaceholder()) {
      std::fprintf(stderr, "profile show: device %ld (%s) is not a mouse\n", n, row.DevName.c_str());
      return kExitUsage;
    }
    folder = row.DevFolder;
  } else {
    std::fputs(kUsage, stderr);
    return kExitUsage;
  }
  // The folder comes from the command line or the device list: one plain
  // name, never a path out of res/DodazAzev.
  if (!PlainName(folder)) {
    std::fprintf(stderr, "profile show: '%s' is not a model folder name\n", folder.c_str());
    return kExitUsage;
  }
  // An empty data root means the current directory, as in the macros command.
  return ShowProfile(ctx.dataRoot.empty() ? "." : ctx.dataRoot, folder);
}

}  // namespace pelmora::ctl
