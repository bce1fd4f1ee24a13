/*
 * Holds the macro page's state on top of MacroLibrary. It tracks the open group and macro by
 * index, mirrors them into the library's selection fields and rebuilds the event rows from the
 * library's working record after each change. Every library change goes through Saved, so a failed
 * write calls SaveFailed, which reloads the file and reopens the same macro by GUID. Indices are
 * worked out again after deletions because positions shift. Cycle and random-delay entries are
 * checked here, the delay settings living in the settings file's "Macro" section, and recording is
 * handed to the Recorder built on the same library.
 */
#include "macro/macro_page.h"

#include <algorithm>
#include <charconv>

#include "log/log.h"
#include "macro/mac_vk_and_text.h"
#include "macro/text.h"
#include "macro/unique_name.h"
#include "platform/ini.h"

namespace pelmora::macro {

namespace {

constexpr const char* kSection = "Macro";

// A whole decimal number, or nullopt (also for text with anything else).
std::optional<long long> ParseNumber(const std::string& text) {
  // The 12-character cap keeps from_chars far from overflowing long long; longer digit strings are
  // rejected here and NormaliseRepeat treats them separately. A leading '-' parses but is refused
  // by value < 0.
  if (text.empty() || text.size() > 12) return std::nullopt;
  long long value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

// A macro counts as bound when any device holds at least one (profile, button) pair; a device
// entry with an empty list does not count.
bool IsBound(const MacroEntry& e) {
  for (const auto& [device, usage] : e.usage)
    if (!usage.empty()) return true;
  return false;
}

}  // namespace

MacroPage::MacroPage(MacroLibrary& library, PageHost& host, std::string settingsFile)
    : library_(library), host_(host), settingsFile_(std::move(settingsFile)), recorder_(library) {}

std::string MacroPage::Text(const std::string& key) const {
  std::string t = text_ ? text_(key) : std::string{};
  return t.empty() ? key : t;
}

std::u16string MacroPage::DefaultName(const char* key) const { return Utf8ToUtf16(Text(key)); }

void MacroPage::Open() {
  // Load's status is ignored: on a missing or damaged file the page works with whatever groups the
  // library kept.
  library_.Load();
  group_ = macro_ = -1;
  library_.selectedGroup = library_.selectedMacro = -1;
  rows_.clear();
  platform::Ini set(settingsFile_);
  randomDelay_ = set.GetInt(kSection, "UseRandomDelay") != 0;
  auto inRange = [](int v) { return v >= kMinRandomDelay && v <= kMaxRandomDelay; };
  int lo = set.GetInt(kSection, "MinRandomDelay");
  int hi = set.GetInt(kSection, "MaxRandomDelay");
  // Absent or damaged values (the old default was 0) start from values the
  // check accepts, so an untouched entry never fails it.
  if (inRange(lo) && inRange(hi) && lo <= hi) {
    minDelay_ = lo;
    maxDelay_ = hi;
  } else {
    minDelay_ = kDefaultMinRandomDelay;
    maxDelay_ = kDefaultMaxRandomDelay;
  }
}

void MacroPage::Reload() {
  // The GUIDs are taken before Load, because Load rebuilds the group list and the old indices may
  // then point at other groups or macros.
  std::string groupGuid, macroGuid;
  const auto& groups = library_.groups();
  if (group_ >= 0 && group_ < static_cast<int>(groups.size())) groupGuid = groups[group_].guid;
  if (macro_ >= 0) macroGuid = library_.workingGuid();
  library_.Load();
  group_ = macro_ = -1;
  rows_.clear();
  // When the macro is gone, or none was open, the old group is looked up by GUID; if that is gone
  // too, nothing stays selected since group_ was reset above.
  if (!macroGuid.empty() && SelectMacro(groupGuid, macroGuid)) return;
  for (size_t g = 0; g < library_.groups().size(); ++g) {
    if (library_.groups()[g].guid == groupGuid) SelectGroup(static_cast<int>(g));
  }
}

// The library as the file holds it, the same macro opened again.
void MacroPage::SaveFailed() {
  log::Error("macro library not saved: the page shows the library as the file holds it");
  Reload();
  // The reload comes first, so the page already matches the file when the host is asked to show
  // "SaveErr".
  host_.Message("SaveErr");
}

// Passes ok through, so callers can wrap a library call and return its result while a false result
// also reloads the page.
bool MacroPage::Saved(bool ok) {
  if (!ok) SaveFailed();
  return ok;
}

// --- selection -------------------------------------------------------------------

void MacroPage::SelectGroup(int group) {
  // An out-of-range index, including -1, clears the selection instead of failing.
  if (group < 0 || group >= static_cast<int>(library_.groups().size())) group = -1;
  group_ = group;
  macro_ = -1;
  library_.selectedGroup = group;
  library_.selectedMacro = -1;
  rows_.clear();
}

bool MacroPage::SelectMacro(const std::string& groupGuid, const std::string& macroGuid) {
  auto found = library_.FindMacro(groupGuid, macroGuid);
  if (!found) return false;
  return SelectMacroAt(found->first, found->second);
}

bool MacroPage::SelectMacroAt(int group, int macro) {
  // The selection changes only when OpenMacro accepts the indices; a failed open leaves the
  // previous group, macro and rows.
  if (!library_.OpenMacro(group, macro)) return false;
  group_ = group;
  macro_ = macro;
  ShowRows();
  return true;
}

void MacroPage::ShowRows() {
  rows_.clear();
  const MacroRecord& r = library_.working();
  // EventText counts key presses and releases as it goes, so the counters are reset first and
  // afterwards cover just these rows.
  library_.ResetEventCounters();
  // While recording, the row count follows the recorder's length rather than the record's num;
  // kMaxEvents bounds the loop either way.
  const int n = recorder_.recording() ? recorder_.length() : r.num;
  for (int i = 0; i < n && i < kMaxEvents; ++i)
    rows_.push_back({r.macVal[i], library_.EventText(r, i), r.macSta[i], r.macDly[i]});
}

std::vector<PageBinding> MacroPage::bindings() const {
  std::vector<PageBinding> out;
  if (macro_ < 0) return out;
  // Relies on macro_ >= 0 being set only by SelectMacroAt after OpenMacro accepted (group_,
  // macro_).
  const MacroEntry& e = library_.groups()[group_].macros[macro_];
  for (const auto& [device, usage] : e.usage)
    for (const auto& [config, key] : usage) out.push_back({Utf16ToUtf8(device), config, key});
  return out;
}

// --- groups and macros ----------------------------------------------------------

bool MacroPage::AddGroup() {
  // The new group goes after the selected one; with no selection group_ is -1. On failure,
  // Saved(false) reloads the file.
  int at = library_.AddGroup(DefaultName("New Group"), group_);
  if (at < 0) return Saved(false);
  SelectGroup(at);
  // The new group gets a first macro at once, so the result also reports whether that macro was
  // added.
  return AddMacro();
}

bool MacroPage::AddMacro() {
  // An empty library gets a group first, so that index 0 below exists.
  if (library_.groups().empty()) {
    int at = library_.AddGroup(DefaultName("New Group"), -1);
    if (at < 0) return Saved(false);
    SelectGroup(at);
  }
  int group = group_ < 0 ? 0 : group_;
  // Example: with macro 2 open in the target group, after = 2 and the new macro follows it;
  // otherwise after is the last index, e.g. 4 for a group of 5 macros, or -1 for an empty group.
  int after = macro_ >= 0 && group == group_ ? macro_ : static_cast<int>(library_.groups()[group].macros.size()) - 1;
  int at = library_.AddMacro(group, after, DefaultName("New Macro"));
  if (at < 0) return Saved(false);
  SelectMacroAt(group, at);
  // Each new macro starts as a timed cycle run once, stored by a save of its own; if that save
  // fails, Saved reloads the page.
  if (!library_.SetCycle(group, at, kCycleTimes, 1)) return Saved(false);
  ShowRows();
  return true;
}

bool MacroPage::RenameGroup(int group, const std::string& text) {
  if (group < 0 || group >= static_cast<int>(library_.groups().size())) return false;
  std::u16string name = Utf8ToUtf16(text);
  // An empty or unchanged name returns false without touching the library, so the entry keeps its
  // old name.
  if (name.empty() || name == library_.groups()[group].name) return false;
  // Unique among the other groups: its own old name does not count.
  std::vector<std::u16string> others;
  for (int g = 0; g < static_cast<int>(library_.groups().size()); ++g)
    if (g != group) others.push_back(library_.groups()[g].name);
  // UniqueName picks a name that none of the other groups hold; the library call saves, and Saved
  // reloads on failure.
  return Saved(library_.RenameGroup(group, UniqueName(name, others)));
}

bool MacroPage::RenameMacro(int group, int macro, const std::string& text) {
  if (group < 0 || group >= static_cast<int>(library_.groups().size()) || macro < 0 ||
      macro >= static_cast<int>(library_.groups()[group].macros.size()))
    return false;
  std::u16string name = Utf8ToUtf16(text);
  const auto& macros = library_.groups()[group].macros;
  if (name.empty() || name == macros[macro].name) return false;
  std::vector<std::u16string> others;
  // Same rule as RenameGroup, but only the macros of this group count, so equal names in different
  // groups are left alone.
  for (int m = 0; m < static_cast<int>(macros.size()); ++m)
    if (m != macro) others.push_back(macros[m].name);
  return Saved(library_.RenameMacro(group, macro, UniqueName(name, others)));
}

bool MacroPage::DeleteGroup(int group) {
  const auto& groups = library_.groups();
  if (group < 0 || group >= static_cast<int>(groups.size())) return false;
  const auto& macros = groups[group].macros;
  // "DelMacro" is asked when any macro of the group is bound and "DelGroup" when it merely holds
  // macros; an empty group is deleted without asking.
  const bool bound = std::any_of(macros.begin(), macros.end(), IsBound);
  if (bound && !host_.Confirm("DelMacro")) return false;
  if (!bound && !macros.empty() && !host_.Confirm("DelGroup")) return false;
  if (!Saved(library_.DeleteGroup(group))) return false;
  int count = static_cast<int>(library_.groups().size());
  // Example: deleting group 3 of 4 while it is selected leaves 3 groups, so min(3, 2) selects
  // group 2; deleting the only group passes -1, which clears the selection.
  if (group_ == group) {
    SelectGroup(std::min(group, count - 1));
  } else if (group_ > group) {
    // The selection moved up with the groups after the deleted one.
    if (macro_ >= 0) {
      // The open macro keeps its index within its group; only the group index drops by one, and it
      // is opened again at that position.
      SelectMacroAt(group_ - 1, macro_);
    } else {
      SelectGroup(group_ - 1);
    }
  }
  return true;
}

bool MacroPage::DeleteMacro(int group, int macro) {
  const auto& groups = library_.groups();
  if (group < 0 || group >= static_cast<int>(groups.size())) return false;
  if (macro < 0 || macro >= static_cast<int>(groups[group].macros.size())) {
    library_.DeleteMacro(group, macro);  // shows the library's own refusal for an empty group
    return false;
  }
  if (IsBound(groups[group].macros[macro]) && !host_.Confirm("DelMacro")) return false;
  // The GUIDs are read before deleting, because the deletion can lower the open macro's index
  // within the same group.
  std::string openGuid = macro_ >= 0 ? library_.workingGuid() : std::string{};
  std::string groupGuid = groups[group].guid;
  const bool wasOpen = group_ == group && macro_ == macro;
  if (!Saved(library_.DeleteMacro(group, macro))) return false;
  const int left = static_cast<int>(library_.groups()[group].macros.size());
  // The macro is chosen by position when the deleted one was open, when the open macro is in
  // another group, or when none was open. The next macro takes the deleted one's place, or the
  // previous one if it was last. Example: deleting index 4 of 5 leaves 4, so min(4, 3) opens 3; an
  // emptied group is only selected.
  if (wasOpen || group_ != group || macro_ < 0) {
    if (left == 0) {
      SelectGroup(group);
    } else {
      SelectMacroAt(group, std::min(macro, left - 1));
    }
  } else if (!SelectMacro(groupGuid, openGuid)) {
    SelectGroup(group);
  }
  return true;
}

bool MacroPage::ResetLibrary() {
  if (!host_.Confirm("ResetWarn")) return false;
  bool ok = library_.ResetLibrary();
  // The selection is cleared whether or not the reset succeeded, since the old indices may no
  // longer fit the library.
  SelectGroup(-1);
  if (!ok) host_.Message("SaveErr");
  return ok;
}

void MacroPage::ImportedGroup(int index) { SelectGroup(index); }

// --- cycle -----------------------------------------------------------------------

uint8_t MacroPage::cycleType() const { return macro_ >= 0 ? library_.groups()[group_].macros[macro_].record.rptType : 0; }

uint16_t MacroPage::repeatCount() const {
  // Without an open macro the page reports one repeat, the same as NormaliseRepeat's lowest value.
  return macro_ >= 0 ? library_.groups()[group_].macros[macro_].record.macRpt : 1;
}

bool MacroPage::SetCycleType(uint8_t rptType) {
  if (macro_ < 0) return false;
  // A stored count of 0 is lifted to 1 when only the cycle type changes.
  uint16_t count = std::max<uint16_t>(repeatCount(), 1);
  return Saved(library_.SetCycle(group_, macro_, rptType, count));
}

uint16_t MacroPage::NormaliseRepeat(const std::string& text) {
  auto v = ParseNumber(text);
  // Example: a 14-digit entry fails ParseNumber on its length and, being all digits, becomes
  // 65535; "70000" parses and is capped at 65535; "", "abc", "-5" and "0" become 1.
  if (!v && !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return 65535;  // more digits than a number holds
  if (!v || *v == 0) return 1;
  return static_cast<uint16_t>(std::min<long long>(*v, 65535));
}

std::string MacroPage::CommitRepeat(const std::string& text) {
  uint16_t count = NormaliseRepeat(text);
  // Only a changed type or count is saved, so committing the same value on every focus loss writes
  // nothing; a commit always switches the cycle to kCycleTimes.
  if (macro_ >= 0 && (cycleType() != kCycleTimes || repeatCount() != count)) {
    // After a failed save the entry shows the count read back from the file, not the text that was
    // typed.
    if (!Saved(library_.SetCycle(group_, macro_, kCycleTimes, count))) return std::to_string(repeatCount());
  }
  return std::to_string(count);
}

// --- random delay ---------------------------------------------------------------

void MacroPage::SetRandomDelay(bool on) {
  randomDelay_ = on;
  // A failed write is only logged; the in-memory flag has already changed.
  if (!platform::Ini(settingsFile_).WriteString(kSection, "UseRandomDelay", on ? "1" : "0"))
    log::Error("cannot write UseRandomDelay to %s", settingsFile_.c_str());
}

void MacroPage::CommitRandomDelay(const std::string& minText, const std::string& maxText) {
  auto accept = [](const std::string& text, int last) {
    auto v = ParseNumber(text);
    // Each entry is checked on its own: text out of range, negative or not a number falls back to
    // the last accepted value.
    return v && *v >= kMinRandomDelay && *v <= kMaxRandomDelay ? static_cast<int>(*v) : last;
  };
  int lo = accept(minText, minDelay_);
  int hi = accept(maxText, maxDelay_);
  // Example: with 25..100 accepted, entering 500 and 200 gives lo 500 and hi 200; since hi < lo,
  // both go back to 25 and 100 rather than keeping one new value.
  if (hi < lo) {
    lo = minDelay_;
    hi = maxDelay_;
  }
  const bool changed = lo != minDelay_ || hi != maxDelay_;
  minDelay_ = lo;
  maxDelay_ = hi;
  // Nothing is written when the accepted pair is unchanged.
  if (!changed) return;
  platform::Ini set(settingsFile_);
  if (!set.WriteInt(kSection, "MinRandomDelay", lo) || !set.WriteInt(kSection, "MaxRandomDelay", hi))
    log::Error("cannot write the random delay to %s", settingsFile_.c_str());
}

// --- events ---------------------------------------------------------------------

bool MacroPage::CanInsert() {
  if (macro_ < 0) {
    host_.Message("SelWarn");
    return false;
  }
  // The page's insert limit is checked against the working record's event count and is lower than
  // the record's own limit.
  if (library_.working().num >= kMaxInsertEvents) {
    host_.Message("Exceed");
    return false;
  }
  return true;
}

EditorEvent MacroPage::NewEvent(const std::string& menuItem) {
  if (menuItem == "menu_Macro_InsertMouse") return {kCodeLeftButton, "Left Click", kStatePress, 10};
  if (menuItem == "menu_Macro_InsertXY") return {kCodeXY, "[←]:0,[↑]:0", 4, 10};
  if (menuItem == "menu_Macro_InsertDelay") return {kCodeDelay, "[Delay]", 0, 10};
  return {4, MacVkAndText::KeyName(MacVkAndText::HidToScan(4)), kStatePress, 10};
}

int MacroPage::ApplyEditor(int mode, int row, const EditorEvent& e) {
  if (macro_ < 0) return -1;
  // The event's two middle fields start at 0; for an XY move the library takes the distances from
  // e.text, which is passed alongside.
  const MacroEvent event{e.state, e.code, 0, 0, e.delay};
  const int n = library_.working().num;
  EditResult result;
  int at;
  if (mode == kInsertBefore || mode == kInsertAfter) {
    // Example: with 5 events, inserting after row 4 gives min(5, 5) = 5 (appended), inserting
    // before row 2 gives 2, and no row (-1) inserts at 0.
    at = row < 0 ? 0 : std::min(mode == kInsertAfter ? row + 1 : row, n);
    result = library_.InsertEvent(group_, macro_, at, event, e.text);
  } else {
    // Any mode other than the two insert modes is an edit and needs an existing row.
    if (row < 0 || row >= n) return -1;
    at = row;
    result = library_.ReplaceEvent(group_, macro_, at, event, e.text);
  }
  // kNotSaved means the file could not be rewritten, so the page reloads from it; other refusals
  // were already shown by the library.
  if (result == EditResult::kNotSaved) {
    SaveFailed();
    return -1;
  }
  if (result != EditResult::kDone) return -1;  // the library showed why
  ShowRows();
  return at;
}

int MacroPage::DeleteRow(int row) {
  if (row < 0 || row >= static_cast<int>(rows_.size())) {
    host_.Message("SelOne");
    return -1;
  }
  // row was checked against rows_, which ShowRows fills from the working record or, while
  // recording, from the recorder's length.
  EditResult result = library_.DeleteEvent(group_, macro_, row);
  if (result == EditResult::kNotSaved) {
    SaveFailed();
    return -1;
  }
  if (result != EditResult::kDone) return -1;
  ShowRows();
  // Example: deleting row 4 of 5 leaves 4 rows and selects row 3; deleting the only row selects
  // nothing.
  return rows_.empty() ? -1 : std::min(row, static_cast<int>(rows_.size()) - 1);
}

// --- recording --------------------------------------------------------------------

bool MacroPage::StartRecording() {
  if (macro_ < 0) {
    host_.Message("SelMacro");
    return false;
  }
  // The rows are cleared so that the list refills as recorded keys arrive.
  if (!recorder_.StartRecording(group_, macro_)) return false;
  rows_.clear();
  return true;
}

RecordOutcome MacroPage::RecordKey(uint32_t scan, bool down, uint32_t timeOfDayMs) {
  if (!recorder_.recording()) return RecordOutcome::kNotRecording;
  std::string r = recorder_.RecordKey(scan, down ? kWmKeyDown : kWmKeyUp, timeOfDayMs);
  // A full recording is stopped as a program stop (reason 0) before "RecordWarn" is shown.
  if (r == kRecordFull) {
    StopRecording(0);
    host_.Message("RecordWarn");
    return RecordOutcome::kFull;
  }
  if (r == kRecordIgnored) return RecordOutcome::kIgnored;
  ShowRows();
  return RecordOutcome::kRecorded;
}

bool MacroPage::StopRecording(int reason) {
  if (!recorder_.recording()) return false;
  const int length = recorder_.length();
  bool ok = recorder_.StopRecording(reason);
  // A failed stop counts as a save failure only when something was recorded; an empty recording
  // returns false without reloading.
  if (length > 0 && !ok) {
    SaveFailed();
    return false;
  }
  ShowRows();
  return ok;
}

}  // namespace pelmora::macro
