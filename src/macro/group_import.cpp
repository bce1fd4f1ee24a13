#include "macro/group_import.h"

#include <cerrno>
#include <filesystem>

#include "log/log.h"
#include "macro/dat_file.h"
#include "macro/decrypt_file.h"
#include "macro/guid.h"
#include "macro/text.h"
#include "platform/atomic_file.h"

namespace pelmora::macro {

namespace {

ImportResult Invalid(const MacroLibrary& library, const std::string& why) {
  log::Error("macro group import failed: %s", why.c_str());
  const MacroTexts& t = library.texts();
  library.ShowMessage(t.error, t.importErr, t.messageOk);
  return {ImportStatus::kInvalid, -1};
}

ImportResult Insert(MacroLibrary& library, int insertAt, MacroGroup group) {
  int index = library.InsertGroup(insertAt, std::move(group));
  if (index < 0) return {ImportStatus::kNotSaved, -1};
  return {ImportStatus::kImported, index};
}

}  // namespace

std::optional<MacroGroup> ParseGroupText(std::string_view text, std::string& error) {
  MacroGroup group;
  try {
    Json object = Json::parse(text);
    if (!object.is_object() || !object.contains("GrpName")) {
      error = "no \"GrpName\"";
      return std::nullopt;
    }
    object["GrpGuid"] = "";  // replaced by a new one
    group = GroupFromJson(object);
  } catch (const std::exception& e) {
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
  if (content->skipped > 0) log::Warning("%d .dat macro(s) with more than 50 XY moves left out", content->skipped);
  MacroGroup group;
  group.name = LimitName(groupName);
  for (DatMacro& m : content->macros) {
    MacroEntry e;
    e.guid = NewGuid();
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
  if (form == ImportForm::kDat && fileName.find(".dat") != std::string::npos) {
    std::u16string name = Utf8ToUtf16(fileName);
    name.resize(name.size() >= 4 ? name.size() - 4 : 0);
    return ImportDatText(library, insertAt, text, name);
  }
  return ImportGroupText(library, insertAt, text);
}

ImportResult ImportEncryptedGroup(MacroLibrary& library, int insertAt, const std::string& path,
                                  std::string_view password, std::ostream& console) {
  DecryptResult plain = DecryptFile(path, password, console);
  if (plain.step == DecryptStep::kOpen) return {ImportStatus::kCannotOpen, -1};
  if (!plain.ok()) return {ImportStatus::kDecryptFailed, -1};
  return ImportGroupText(library, insertAt, plain.plaintext);
}

bool ExportGroup(const MacroLibrary& library, int index, const std::string& path) {
  std::optional<Json> group = library.GroupObject(index);
  if (!group) return false;
  if (auto it = group->find("MacroInfo"); it != group->end() && it->is_array()) {
    for (Json& m : *it) {
      if (!m.is_object()) continue;
      m["BindKeys"] = 0;
      m.erase("BindKeysInfo");
    }
  }
  if (!platform::WriteFileAtomic(path, DumpDocument(*group))) {
    log::SystemError(errno, "cannot write the macro group file " + path);
    return false;
  }
  return true;
}

}  // namespace pelmora::macro
