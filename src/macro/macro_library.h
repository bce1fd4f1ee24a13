#pragma once
// The macro library: the JSON document of macroConfig.json, the group list
// built from it and the working record of the macro open in the editor, kept
// in step. Every operation that changes a group or macro changes the list and
// the document together and then rewrites the whole file (atomically), at
// once or, for the editor, on the writer thread (macro/library_writer.h).
//
// Threads: the UI thread makes every change and reads groups() freely; other
// threads look macros up only through FindRecord(), which is locked against
// the changes.

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "macro/library_writer.h"
#include "macro/macro_json.h"
#include "macro/macro_model.h"
#include "macro/record_edit.h"

namespace pelmora::macro {

struct LibraryPaths {
  std::string library;  // the library file
  std::string backup;   // written by the reset
  std::string reset;    // factory library
  // The standard places below a data root ("." = the current directory).
  static LibraryPaths Under(const std::string& root);
};

// Texts the library shows in its message boxes (the page's language strings).
struct MacroTexts {
  std::string error = "Error";
  std::string importErr = "Import failed";
  std::string messageOk = "OK";
  std::string messageCancel = "Cancel";
  std::string xyWarn = "A macro holds at most 50 XY moves";
  std::string exceed = "The macro is full";
  std::string tip = "Tip";
};

struct MessageBoxRequest {
  std::string title;
  std::string text;
  std::string button;
};
using MessageBoxFn = std::function<void(const MessageBoxRequest&)>;

enum class LoadStatus { kLoaded, kMissing, kFailed };

// Parses library text into groups. On an error returns false with its text;
// `groups` then holds the groups read before it. The parsed document goes to
// `document` when given.
bool ParseLibrary(std::string_view text, std::vector<MacroGroup>& groups, std::string& error,
                  nlohmann::json* document = nullptr);

class MacroLibrary {
 public:
  explicit MacroLibrary(LibraryPaths paths = LibraryPaths::Under("."));
  ~MacroLibrary();  // waits for the writes it handed over
  MacroLibrary(const MacroLibrary&) = delete;
  MacroLibrary& operator=(const MacroLibrary&) = delete;

  const LibraryPaths& paths() const { return paths_; }
  void SetTexts(MacroTexts texts) { texts_ = std::move(texts); }
  const MacroTexts& texts() const { return texts_; }
  // Where message boxes go; without one they are logged.
  void SetMessageBox(MessageBoxFn fn) { messageBox_ = std::move(fn); }
  void ShowMessage(const std::string& title, const std::string& text, const std::string& button) const;

  // Rebuilds the list from the file. kMissing: empty library. kFailed: the
  // groups read before the error stay; the unreadable file is kept as
  // "<file>.corrupt-<time>" before the next rewrite.
  LoadStatus Load();
  // True when written, or handed to the writer thread in background mode.
  bool Save();
  // From now on saves return at once and the file is written on the writer
  // thread; when such a write fails, `failed` is called there (the file
  // keeps what was last written, so the caller reloads from it).
  void WriteInBackground(std::function<void()> failed);
  // Waits for the writes handed over.
  void Flush();
  // Backs the library up (".bak" and a time-stamped copy beside it) and
  // replaces it by the factory copy (or empties it when there is none), then
  // loads it.
  bool ResetLibrary();

  const std::vector<MacroGroup>& groups() const { return groups_; }
  const Json& document() const { return doc_; }

  // Index of the new group / macro, or -1 (also when the file could not be
  // rewritten: nothing is added then).
  int AddGroup(const std::u16string& name, int selectedIndex);
  bool RenameGroup(int index, const std::u16string& name);
  bool DeleteGroup(int index);
  int AddMacro(int group, int selectedMacro, const std::u16string& name);
  bool RenameMacro(int group, int macro, const std::u16string& name);
  bool DeleteMacro(int group, int macro);
  bool SetCycle(int group, int macro, uint8_t rptType, uint16_t macRpt);

  // The working record: the macro open in the editor.
  bool OpenMacro(int group, int macro);
  MacroRecord& working() { return working_; }
  const std::string& workingGuid() const { return workingGuid_; }
  const std::u16string& workingName() const { return workingName_; }
  // False, writing nothing, unless (group, macro) is the open macro: list
  // positions shift when macros or groups come and go.
  bool StoreWorkingRecord(int group, int macro);
  // For an XY move (246) the distances come from `text` (EventText form).
  EditResult InsertEvent(int group, int macro, int i, const MacroEvent& event, const std::string& text = {});
  // Edits event i in place (the event editor's edit mode).
  EditResult ReplaceEvent(int group, int macro, int i, const MacroEvent& event, const std::string& text = {});
  EditResult DeleteEvent(int group, int macro, int i);

  // Selection kept by the editor (-1 = none).
  int selectedGroup = -1;
  int selectedMacro = -1;
  // UI language index; selects the key conversion of ".dat" imports.
  int languageIndex = 0;

  // Display text of event i; counts presses and releases of keys.
  std::string EventText(const MacroRecord& record, int i);
  void ResetEventCounters() { pressCount_ = releaseCount_ = 0; }
  int pressCount() const { return pressCount_; }
  int releaseCount() const { return releaseCount_; }

  std::u16string UniqueGroupName(const std::u16string& name) const;
  std::u16string UniqueMacroName(int group, const std::u16string& name) const;

  // Adds a fully built group (the import paths): unique name, new GUID,
  // inserted at insertAt (appended past the end); saves and reloads.
  // Index of the group, or -1.
  int InsertGroup(int insertAt, MacroGroup group);
  // An element of the document for export (a copy).
  std::optional<Json> GroupObject(int index) const;

  // Button assignments (key popup and profile apply).
  std::optional<std::pair<int, int>> FindMacro(const std::string& grpGuid, const std::string& macGuid) const;
  // Thread-safe copy of a macro's record.
  std::optional<MacroRecord> FindRecord(const std::string& grpGuid, const std::string& macGuid) const;
  // Adds delta to "BindKeys", never below 0. Not saved: the caller saves
  // (or rebuilds) when the assignment is applied.
  bool AdjustBindCount(const std::string& grpGuid, const std::string& macGuid, int delta);
  void ClearUsage(const std::u16string& device);
  bool AddUsage(const std::string& grpGuid, const std::string& macGuid, const std::u16string& device,
                const std::string& config, const std::string& keyName);
  // Rewrites every group and macro of the document from the list (with
  // "BindKeysInfo") and saves.
  bool RebuildDocument();
  // The same rebuild, handing back what makes the file's text for the caller
  // to write (to paths().library); nullopt when the file must be left alone
  // (its unreadable content could not be kept aside). The maker holds a copy
  // of the list taken now, so it may run on another thread: a large library
  // costs the caller no serialisation.
  std::optional<std::function<std::string()>> RebuildText();

 private:
  bool ValidMacro(int group, int macro) const;
  // Whether (group, macro) is the macro the working record was opened from.
  bool IsOpen(int group, int macro) const;
  // Takes back the group just inserted at `at` after its save failed;
  // hadList: the document held a group list before.
  void UndoGroupInsert(int at, bool hadList);
  Json& DocGroups();
  Json& DocMacro(int group, int macro);
  bool WriteLibrary(TextPieces text);
  // Keeps an unreadable library file aside and makes its folder; false when
  // the file must not be rewritten.
  bool PrepareRewrite();
  void RebuildFromList();
  // Rebuilds the document when RebuildText left it behind the list.
  void SyncDocument();
  bool WriteBackup(const std::string& text);
  bool RewriteMacro(int group, int macro);
  TextPieces Serialise();
  bool CacheMatchesDocument() const;
  void ResetTextCache();
  void ForgetText(int group, int macro);
  void RefuseMessage(EditResult result) const;

  LibraryPaths paths_;
  MacroTexts texts_;
  MessageBoxFn messageBox_;
  Json doc_ = Json::object();
  bool docBehindList_ = false;  // set: doc_ is rebuilt from groups_ before its next use
  std::vector<MacroGroup> groups_;
  mutable std::mutex listMutex_;  // guards groups_ against FindRecord
  // The serialised text of every macro object of the document (null: not
  // yet made or changed since), so that an edit re-serialises one macro
  // instead of the whole library; shared with writes still under way.
  std::vector<std::vector<std::shared_ptr<const std::string>>> macroText_;
  std::shared_ptr<LibraryWriter> writer_;
  std::function<void()> writeFailed_;  // set: background writes

  MacroRecord working_;
  std::string workingGroupGuid_;
  std::string workingGuid_;
  std::u16string workingName_;

  int pressCount_ = 0;
  int releaseCount_ = 0;

  // Set when the file on disk could not be read: it is kept aside before
  // the next rewrite.
  bool unreadable_ = false;
};

}  // namespace pelmora::macro
