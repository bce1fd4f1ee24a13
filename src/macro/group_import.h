#pragma once
// Import and export of macro groups: plain group JSON (".Macro.Config"),
// the encrypted form (".Macro.Config.Encrypt") and legacy ".dat" files.
// Our own encrypted form is told apart by its first bytes; ImportEncryptedGroup
// reads both. Every imported group becomes an ordinary group inserted at
// insertAt, with
// a unique name and a new GUID; the library is then saved and reloaded.
// The file dialogs and the password window are the caller's.

#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "macro/group_cipher.h"
#include "macro/macro_library.h"

namespace pelmora::macro {

enum class ImportStatus {
  kImported,
  kCannotOpen,     // nothing happens
  kDecryptFailed,  // wrong password or damaged file: the console line is written
  kInvalid,        // the import failure box was shown; library unchanged
  kNotSaved,       // the library could not be written (logged)
};

struct ImportResult {
  ImportStatus status = ImportStatus::kInvalid;
  int index = -1;  // position of the new group
  bool ok() const { return status == ImportStatus::kImported; }
};

enum class ImportForm { kGroupJson, kDat };

// A group file's text as a group (names length-limited); empty, with the
// reason in `error`, when it is not one.
std::optional<MacroGroup> ParseGroupText(std::string_view text, std::string& error);

// The form the file dialog's filter implies; ".dat" names with the ".dat"
// filter are legacy files, everything else is group JSON.
ImportResult ImportGroup(MacroLibrary& library, int insertAt, const std::string& path, ImportForm form);
// Group JSON text (the plain file, or the decrypted one).
ImportResult ImportGroupText(MacroLibrary& library, int insertAt, std::string_view text);
ImportResult ImportDatText(MacroLibrary& library, int insertAt, std::string_view text,
                           const std::u16string& groupName);
ImportResult ImportEncryptedGroup(MacroLibrary& library, int insertAt, const std::string& path,
                                  std::string_view password, std::ostream& console = std::cout);

// Writes group `index` to path: every macro with "BindKeys" 0 and without
// "BindKeysInfo". False when there is no such group or the write failed.
bool ExportGroup(const MacroLibrary& library, int index, const std::string& path);
// The same text, encrypted in our own form (group_cipher.h).
bool ExportEncryptedGroup(const MacroLibrary& library, int index, const std::string& path,
                          std::string_view password, uint32_t iterations = kGroupCipherIterations);
// The text an export writes.
std::optional<std::string> ExportText(const MacroLibrary& library, int index);

}  // namespace pelmora::macro
