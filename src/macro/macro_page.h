#pragma once
// The macro page without its window: which group and macro are open, the
// rows of the event list, the cycle and random-delay entries, and which
// library operation each user action runs. The window (app/) shows what this
// holds and hands user actions over; message boxes and confirmations go
// through PageHost, so everything here runs without a display.
//
// Whenever the library file cannot be rewritten, the library is read back
// from the file and the open macro reopened, so that the page, the library
// and the file never disagree.

#include <functional>
#include <string>
#include <vector>

#include "macro/macro_library.h"
#include "macro/recorder.h"

namespace pelmora::macro {

// What the page asks of its window. Keys are text ids of the page's
// language strings ("SelWarn", "DelMacro", ...).
class PageHost {
 public:
  virtual ~PageHost() = default;
  virtual void Message(const std::string& key) = 0;
  // OK / Cancel; true only for OK.
  virtual bool Confirm(const std::string& key) = 0;
};

// One row of the event list.
struct PageRow {
  uint8_t code = 0;
  std::string text;
  uint8_t state = 0;
  uint16_t delay = 0;
};

// One binding of the open macro: device, profile, button.
struct PageBinding {
  std::string device;
  std::string config;
  std::string key;
};

// An event as the editors hand it back: for an XY move the distances are
// in the text ("[←]:12,[↓]:34").
struct EditorEvent {
  uint8_t code = 0;
  std::string text;
  uint8_t state = 0;
  uint16_t delay = 0;
  bool operator==(const EditorEvent&) const = default;
};

inline constexpr int kInsertBefore = 0;
inline constexpr int kInsertAfter = 1;
inline constexpr int kEditMode = 2;

inline constexpr int kMinRandomDelay = 25;
inline constexpr int kMaxRandomDelay = 10000;
inline constexpr int kDefaultMinRandomDelay = 25;
inline constexpr int kDefaultMaxRandomDelay = 100;
inline constexpr int kMaxInsertEvents = 200;  // the page's limit; the record's is 275

// What a recorded key did.
enum class RecordOutcome { kIgnored, kRecorded, kFull, kNotRecording };

class MacroPage {
 public:
  using TextFn = std::function<std::string(const std::string& key)>;

  MacroPage(MacroLibrary& library, PageHost& host, std::string settingsFile = "res/Set.ini");

  // Language text of a key (the key itself when the language has none).
  void SetTexts(TextFn text) { text_ = std::move(text); }
  std::string Text(const std::string& key) const;

  // Loads the library and the random-delay settings; nothing selected.
  void Open();
  // Reloads the library (another page saved it) and reopens what was open.
  void Reload();
  // A write of the library failed after the edit returned (background
  // writes): the page shows the library as the file holds it and says so.
  void SaveFailed();

  // --- selection ---------------------------------------------------------
  int group() const { return group_; }
  int macro() const { return macro_; }
  bool macroOpen() const { return macro_ >= 0; }
  void SelectGroup(int group);
  // Opens the macro by its GUIDs; false (selection unchanged) when there is
  // no such macro.
  bool SelectMacro(const std::string& groupGuid, const std::string& macroGuid);
  bool SelectMacroAt(int group, int macro);
  const std::vector<PageRow>& rows() const { return rows_; }
  std::vector<PageBinding> bindings() const;
  const MacroLibrary& library() const { return library_; }

  // --- groups and macros ---------------------------------------------------
  // "New Group" after the selected group with a first macro in it.
  bool AddGroup();
  // "New Macro" after the selected macro (a group first on an empty
  // library); the new macro is opened with the cycle (0, 1).
  bool AddMacro();
  // In-place rename: an empty text keeps the old name, an unchanged one
  // does nothing, another is made unique. True when the name changed.
  bool RenameGroup(int group, const std::string& text);
  bool RenameMacro(int group, int macro, const std::string& text);
  // Ask first when the group holds macros; then the group that takes its
  // place (or the previous one) is selected.
  bool DeleteGroup(int group);
  // Ask first when the macro is bound; then the next (or previous) macro
  // of the group is opened.
  bool DeleteMacro(int group, int macro);
  // Asks first; the file is kept as a time-stamped backup.
  bool ResetLibrary();
  // Selects (and for an import opens nothing in) a group inserted by an
  // import; the tree is rebuilt by the window.
  void ImportedGroup(int index);

  // --- cycle ----------------------------------------------------------------
  uint8_t cycleType() const;
  uint16_t repeatCount() const;
  bool SetCycleType(uint8_t rptType);
  // The repeat count as entered: above 65535 is 65535, 0 or not a number 1.
  static uint16_t NormaliseRepeat(const std::string& text);
  // Commits the repeat count entry (Enter, focus leaving, page leaving);
  // returns the text the entry shows afterwards.
  std::string CommitRepeat(const std::string& text);

  // --- random delay ---------------------------------------------------------
  bool randomDelay() const { return randomDelay_; }
  int minRandomDelay() const { return minDelay_; }
  int maxRandomDelay() const { return maxDelay_; }
  void SetRandomDelay(bool on);
  // Commits both entries: an invalid entry falls back to its last accepted
  // value (a maximum below the minimum to both). The accepted values are
  // written to the settings file.
  void CommitRandomDelay(const std::string& minText, const std::string& maxText);

  // --- events -----------------------------------------------------------------
  int insertPosition() const { return insertPosition_; }
  void SetInsertPosition(int position) { insertPosition_ = position == kInsertAfter ? 1 : 0; }
  // Whether the insert menu may open (else the refusal was shown).
  bool CanInsert();
  // The event a new insertion of this kind starts from.
  static EditorEvent NewEvent(const std::string& menuItem);
  // Applies an editor result: insert before / after `row` (0 without a row)
  // or edit it. Returns the row to select, or -1 when nothing changed.
  int ApplyEditor(int mode, int row, const EditorEvent& event);
  // Removes a row; returns the row to select afterwards (-1: none).
  int DeleteRow(int row);

  // --- recording ----------------------------------------------------------------
  bool recording() const { return recorder_.recording(); }
  // Shows the refusal ("SelMacro") when no macro is open.
  bool StartRecording();
  RecordOutcome RecordKey(uint32_t scan, bool down, uint32_t timeOfDayMs);
  RecordOutcome RecordKey(uint32_t scan, bool down) { return RecordKey(scan, down, Recorder::TimeOfDayMs()); }
  // reason 1: the user; 0: the program (limit, device gone, focus lost).
  bool StopRecording(int reason);

 private:
  void ShowRows();
  bool Saved(bool ok);
  std::u16string DefaultName(const char* key) const;

  MacroLibrary& library_;
  PageHost& host_;
  std::string settingsFile_;
  TextFn text_;
  Recorder recorder_;
  int group_ = -1;
  int macro_ = -1;
  std::vector<PageRow> rows_;
  int insertPosition_ = kInsertBefore;
  bool randomDelay_ = false;
  int minDelay_ = kDefaultMinRandomDelay;
  int maxDelay_ = kDefaultMaxRandomDelay;
};

}  // namespace pelmora::macro
