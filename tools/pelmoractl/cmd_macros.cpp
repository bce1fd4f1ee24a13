// pelmoractl macros list | export GROUP FILE [--encrypt --password-file F] |
//   import FILE [--password-file F]
// The macro library of the data root, through the same code as the program.

#include <algorithm>
#include <cctype>
#include <iostream>
#include <string>
#include <vector>

#include "commands.h"
#include "macro/group_import.h"
#include "macro/macro_library.h"
#include "macro/text.h"
#include "platform/atomic_file.h"
#include "platform/ini.h"

namespace pelmora::ctl {

namespace {

using macro::MacroLibrary;
using macro::Utf16ToUtf8;

// Returns kExitUsage so callers can return its result directly.
int Usage() {
  std::cerr << "usage: pelmoractl macros list\n"
               "       pelmoractl macros export GROUP FILE [--encrypt --password-file F]\n"
               "                                   (GROUP: number from 'list', name or GUID)\n"
               "       pelmoractl macros import FILE [--password-file F]\n";
  return kExitUsage;
}

// An empty data root means the current directory. CmdMacros and Import both build their paths from
// this.
std::string Root(const Context& ctx) { return ctx.dataRoot.empty() ? "." : ctx.dataRoot; }

// Only kCycleTimes shows the repeat count, for example "play 3x". Unknown types show their number,
// for example "cycle mode 7".
std::string CycleText(const macro::MacroRecord& r) {
  switch (r.rptType) {
    case macro::kCycleTimes:
      return "play " + std::to_string(r.macRpt) + "x";
    case macro::kCycleUntilClick:
      return "until clicked again";
    case macro::kCycleUntilRelease:
      return "while held";
    case macro::kClickUntilRelease:
      return "click until release";
    default:
      return "cycle mode " + std::to_string(r.rptType);
  }
}

// Groups are numbered from 1; these numbers are what FindGroup accepts.
int List(MacroLibrary& lib) {
  const auto& groups = lib.groups();
  if (groups.empty()) std::cout << "(no macro groups)\n";
  for (size_t g = 0; g < groups.size(); ++g) {
    std::cout << g + 1 << ". " << Utf16ToUtf8(groups[g].name) << "  {" << groups[g].guid << "}  "
              << groups[g].macros.size() << " macro(s)\n";
    for (const auto& m : groups[g].macros) {
      std::cout << "    " << Utf16ToUtf8(m.name) << "  {" << m.guid << "}  " << m.record.num << " event(s), "
                << CycleText(m.record) << ", bound to " << m.bindKeys << " button(s)\n";
    }
  }
  return kExitOk;
}

// A group by its number in the listing, its GUID or its exact name.
int FindGroup(const MacroLibrary& lib, const std::string& which) {
  const auto& groups = lib.groups();
  // An all-digit argument is tried first as a listing number. An empty argument skips this and
  // matches only an empty GUID or name.
  if (!which.empty() &&
      std::all_of(which.begin(), which.end(), [](unsigned char c) { return std::isdigit(c); })) {
    // At most eight digits are converted, so stoul cannot overflow. Longer strings become 0 and
    // are refused. "2" gives index 1; "0" or a number past the end falls through to the GUID and
    // name search.
    size_t n = which.size() < 9 ? std::stoul(which) : 0;
    if (n >= 1 && n <= groups.size()) return static_cast<int>(n - 1);
  }
  // The first group whose GUID or UTF-8 name equals the argument exactly, case included, wins.
  for (size_t g = 0; g < groups.size(); ++g) {
    if (groups[g].guid == which || Utf16ToUtf8(groups[g].name) == which) return static_cast<int>(g);
  }
  return -1;
}

// The first line of a password file: the line end is not part of it.
bool ReadPassword(const std::string& passwordFile, std::string& password) {
  if (!platform::ReadFile(passwordFile, password)) {
    std::cerr << "cannot read the password file " << passwordFile << "\n";
    return false;
  }
  // Cuts at the first \r or \n, so "secret\r\n" becomes "secret". A file whose first line is empty
  // gives an empty password.
  if (size_t eol = password.find_first_of("\r\n"); eol != std::string::npos) password.resize(eol);
  return true;
}

// Exports group `which` to file: encrypted when passwordFile is given, plain otherwise. It prints
// the group name on success.
int Export(MacroLibrary& lib, const std::string& which, const std::string& file,
           const std::string* passwordFile = nullptr) {
  int g = FindGroup(lib, which);
  if (g < 0) {
    std::cerr << "no macro group \"" << which << "\"\n";
    return kExitFailure;
  }
  bool ok;
  if (passwordFile) {
    std::string password;
    if (!ReadPassword(*passwordFile, password)) return kExitFailure;
    // An encrypted export with an empty password is refused before anything is written.
    if (password.empty()) {
      std::cerr << "the password file holds no password\n";
      return kExitFailure;
    }
    ok = macro::ExportEncryptedGroup(lib, g, file, password);
    // Overwrites the password with zeros once the export has used it.
    std::fill(password.begin(), password.end(), '\0');
  } else {
    ok = macro::ExportGroup(lib, g, file);
  }
  if (!ok) {
    std::cerr << "cannot write " << file << "\n";
    return kExitFailure;
  }
  std::cout << "exported \"" << Utf16ToUtf8(lib.groups()[g].name) << "\" to " << file << "\n";
  return kExitOk;
}

// Compares from the end with ASCII case folding, so "GROUP.DAT" matches ".dat". A string shorter
// than the tail never matches.
bool EndsWithNoCase(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && std::equal(tail.rbegin(), tail.rend(), s.rbegin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         });
}

// Adds the group from file after the existing ones: insertAt is the current group count. A
// password file means an encrypted import whatever the extension.
int Import(MacroLibrary& lib, const Context& ctx, const std::string& file, const std::string* passwordFile) {
  // Messages the program shows in boxes go to the terminal here.
  lib.SetMessageBox(
      [](const macro::MessageBoxRequest& r) { std::cerr << r.title << ": " << r.text << "\n"; });
  // Read from Set/Language in Set.ini under the data root before the import runs.
  lib.languageIndex = platform::Ini(Root(ctx) + "/res/Set.ini").GetInt("Set", "Language");
  const int insertAt = static_cast<int>(lib.groups().size());
  macro::ImportResult result;
  if (passwordFile) {
    std::string password;
    if (!ReadPassword(*passwordFile, password)) return kExitFailure;
    // Details of the decryption go to stderr; the status below still picks the final message.
    result = macro::ImportEncryptedGroup(lib, insertAt, file, password, std::cerr);
    std::fill(password.begin(), password.end(), '\0');
  } else {
    // Only a ".dat" ending, in any case, selects the dat form; every other name is read as group
    // JSON.
    auto form = EndsWithNoCase(file, ".dat") ? macro::ImportForm::kDat : macro::ImportForm::kGroupJson;
    result = macro::ImportGroup(lib, insertAt, file, form);
  }
  // result.index is used only for kImported, and it is shown from 1 to match 'list'.
  switch (result.status) {
    case macro::ImportStatus::kImported:
      std::cout << "imported \"" << Utf16ToUtf8(lib.groups()[result.index].name) << "\" with "
                << lib.groups()[result.index].macros.size() << " macro(s) as group " << result.index + 1
                << "\n";
      return kExitOk;
    case macro::ImportStatus::kCannotOpen:
      std::cerr << "cannot open " << file << "\n";
      return kExitFailure;
    case macro::ImportStatus::kDecryptFailed:
      std::cerr << "cannot decrypt " << file << " (wrong password or damaged file)\n";
      return kExitFailure;
    case macro::ImportStatus::kInvalid:
      std::cerr << file << " is not a macro group file\n";
      return kExitFailure;
    case macro::ImportStatus::kNotSaved:
      std::cerr << "the macro library could not be saved\n";
      return kExitFailure;
  }
  // Reached only for a status value the switch does not name.
  return kExitFailure;
}

}  // namespace

// Loads the data root's macro library, then dispatches on the verb and the exact argument count.
// Options must be in fixed positions, e.g. "export G F --encrypt --password-file P" is six
// arguments. A --password-file export without --encrypt gets the usage text.
int CmdMacros(Context& ctx, const std::vector<std::string>& args) {
  if (args.empty()) return Usage();
  MacroLibrary lib(macro::LibraryPaths::Under(Root(ctx)));
  // A failed load only warns, and the command goes on with what could be read.
  if (lib.Load() == macro::LoadStatus::kFailed) {
    std::cerr << "warning: the macro library could not be read whole; see the log\n";
  }
  const std::string& verb = args[0];
  if (verb == "list" && args.size() == 1) return List(lib);
  if (verb == "export" && args.size() == 3) return Export(lib, args[1], args[2]);
  if (verb == "export" && args.size() == 6 && args[3] == "--encrypt" && args[4] == "--password-file")
    return Export(lib, args[1], args[2], &args[5]);
  if (verb == "import" && args.size() == 2) return Import(lib, ctx, args[1], nullptr);
  if (verb == "import" && args.size() == 4 && args[2] == "--password-file")
    return Import(lib, ctx, args[1], &args[3]);
  return Usage();
}

}  // namespace pelmora::ctl
