/*
 * Brings macro groups into the library from JSON text, legacy .dat files and both encrypted forms,
 * and writes groups back out as plain or encrypted JSON. Every import path ends in Insert, which
 * runs MakeSound to clear bindings and usage, recount events, drop macros with too many XY moves
 * and make names unique. Only then is the group handed to the library. Parse failures show the
 * import error dialog through Invalid, while the other failure statuses return without a dialog.
 * Exports strip bindings just as imports clear them.
 */
#include "macro/group_import.h"

#include <cerrno>
#include <filesystem>

#include "log/log.h"
#include "macro/dat_file.h"
#include "macro/decrypt_file.h"
#include "macro/group_cipher.h"
#include "macro/guid.h"
#include "macro/text.h"
#include "macro/unique_name.h"
#include "platform/atomic_file.h"

namespace pelmora::macro {

namespace {

// Logs the reason, shows the error dialog, and returns kInvalid with index -1.
ImportResult Invalid(const MacroLibrary& library, const std::string& why) {
  log::Error("macro group import failed: %s", why.c_str());
  const MacroTexts& t = library.texts();
  library.ShowMessage(t.error, t.importErr, t.messageOk);
  return {ImportStatus::kInvalid, -1};
}

// What a group from outside may not bring along: names taken twice in the
// group, bindings of another computer, counters that disagree with the
// events, more XY moves than a macro may hold.
void MakeSound(MacroGroup& group) {
  std::vector<MacroEntry> kept;
  std::vector<std::u16string> names;
  int skipped = 0;
  for (MacroEntry& m : group.macros) {
    m.bindKeys = 0;
    m.usage.clear();
    if (m.record.num > kMaxEvents) m.record.num = kMaxEvents;
    // Recount runs after num is capped, so the XY count covers only events that are kept.
    m.record.Recount();
    if (m.record.numXY > kMaxXYMoves) {
      ++skipped;
      continue;
    }
    // Names are checked only against macros already kept, so a skipped macro never forces a suffix
    // on a later one.
    m.name = UniqueName(m.name, names);
    names.push_back(m.name);
    kept.push_back(std::move(m));
  }
  if (skipped > 0) log::Warning("%d imported macro(s) with more than 50 XY moves left out", skipped);
  group.macros = std::move(kept);
}

ImportResult Insert(MacroLibrary& library, int insertAt, MacroGroup group) {
  MakeSound(group);
  int index = library.InsertGroup(insertAt, std::move(group));
  // A negative index from the library means the group was not stored.
  if (index < 0) return {ImportStatus::kNotSaved, -1};
  return {ImportStatus::kImported, index};
}

}  // namespace

std::optional<MacroGroup> ParseGroupText(std::string_view text, std::string& error) {
  MacroGroup group;
  try {
    Json object = Json::parse(text);
    // Anything other than an object, such as a JSON array or a scalar, is rejected before
    // conversion.
    if (!object.is_object() || !object.contains("GrpName")) {
      error = "no \"GrpName\"";
      return std::nullopt;
    }
    object["GrpGuid"] = "";  // replaced by a new one
    group = GroupFromJson(object);
  } catch (const std::exception& e) {
    // Exceptions from both the JSON parser and GroupFromJson end up here with their message.
    error = e.what();
    return std::nullopt;
  }
  // Names from outside are plain text of a sensible length.
  group.name = LimitName(group.name);
  for (MacroEntry& m : group.macros) m.name = LimitName(m.name);
  return group;
}

ImportResult ImportGroupText(MacroLibrary& library, int insertAt, std::string_view text) {
  std::string error;
  std::optional<MacroGroup> group = ParseGroupText(text, error);
  if (!group) return Invalid(library, error);
  return Insert(library, insertAt, std::move(*group));
}

ImportResult ImportDatText(MacroLibrary& library, int insertAt, std::string_view text,
                           const std::u16string& groupName) {
  std::optional<DatContent> content = DecodeDat(text, library.languageIndex);
  if (!content) return Invalid(library, "not a version-3 .dat file");
  if (content->skipped > 0)
    log::Warning("%d .dat macro(s) with more than 50 XY moves left out", content->skipped);
  MacroGroup group;
  group.name = LimitName(groupName);
  for (DatMacro& m : content->macros) {
    MacroEntry e;
    e.guid = NewGuid();
    // An empty GUID aborts the whole import, and nothing is inserted.
    if (e.guid.empty()) return {ImportStatus::kNotSaved, -1};
    e.name = std::move(m.name);
    e.record = m.record;
    group.macros.push_back(std::move(e));
  }
  return Insert(library, insertAt, std::move(group));
}

ImportResult ImportGroup(MacroLibrary& library, int insertAt, const std::string& path, ImportForm form) {
  std::string text;
  if (!platform::ReadFile(path, text)) return {ImportStatus::kCannotOpen, -1};
  std::string fileName = std::filesystem::path(path).filename().string();
  // The .dat reader is used only when the form asks for it and the name contains ".dat"; otherwise
  // the text is tried as JSON.
  if (form == ImportForm::kDat && fileName.find(".dat") != std::string::npos) {
    std::u16string name = Utf8ToUtf16(fileName);
    // Drops the last four characters as the extension, so "Fps.dat" becomes "Fps".
    name.resize(name.size() >= 4 ? name.size() - 4 : 0);
    return ImportDatText(library, insertAt, text, name);
  }
  return ImportGroupText(library, insertAt, text);
}

ImportResult ImportEncryptedGroup(MacroLibrary& library, int insertAt, const std::string& path,
                                  std::string_view password, std::ostream& console) {
  std::string bytes;
  // Only a file starting with the new magic takes this path; a file that cannot be read falls
  // through to DecryptFile, which reports it as kOpen.
  if (platform::ReadFile(path, bytes) && IsGroupCipherFile(bytes)) {
    std::optional<std::string> text = DecryptGroupCipher(bytes, password);
    if (!text) {
      // The new form prints one message for every failure, so a wrong password and a damaged file
      // look the same.
      console << kGroupCipherError << "\n";
      return {ImportStatus::kDecryptFailed, -1};
    }
    return ImportGroupText(library, insertAt, *text);
  }
  DecryptResult plain = DecryptFile(path, password, console);
  if (plain.step == DecryptStep::kOpen) return {ImportStatus::kCannotOpen, -1};
  if (!plain.ok()) return {ImportStatus::kDecryptFailed, -1};
  return ImportGroupText(library, insertAt, plain.plaintext);
}

std::optional<std::string> ExportText(const MacroLibrary& library, int index) {
  std::optional<Json> group = library.GroupObject(index);
  if (!group) return std::nullopt;
  if (auto it = group->find("MacroInfo"); it != group->end() && it->is_array()) {
    for (Json& m : *it) {
      if (!m.is_object()) continue;
      // Bindings are cleared on export as well, so the file carries none of this computer's keys.
      m["BindKeys"] = 0;
      m.erase("BindKeysInfo");
    }
  }
  return DumpDocument(*group);
}

namespace {
bool WriteExport(const std::string& path, const std::string& bytes) {
  if (!platform::WriteFileAtomic(path, bytes)) {
    log::SystemError(errno, "cannot write the macro group file " + path);
    return false;
  }
  return true;
}
}  // namespace

bool ExportGroup(const MacroLibrary& library, int index, const std::string& path) {
  std::optional<std::string> text = ExportText(library, index);
  return text && WriteExport(path, *text);
}

bool ExportEncryptedGroup(const MacroLibrary& library, int index, const std::string& path,
                          std::string_view password, uint32_t iterations) {
  std::optional<std::string> text = ExportText(library, index);
  if (!text) return false;
  std::optional<std::string> bytes = EncryptGroupText(*text, password, iterations);
  return bytes && WriteExport(path, *bytes);
}

}  // namespace pelmora::macro
