/*
 * Keeps the macro library twice in memory: groups_, the model list the program edits, and doc_,
 * the parsed JSON of the library file, which also carries members the model does not know. Each
 * edit changes both at the same index under listMutex_. Save then serialises doc_ through a cache
 * of per-macro text and hands the pieces to writer_, which writes at once or, after
 * WriteInBackground, queues them. Load replaces both copies from the file, and a failed load marks
 * the file so the next rewrite first keeps it aside. RebuildText and the usage calls change only
 * the list, and SyncDocument rebuilds doc_ from it before doc_ is next used. Event edits go
 * through working_, a copy made by OpenMacro, and are stored back only to the macro whose guids it
 * came from.
 */
#include "macro/macro_library.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>

#include "log/log.h"
#include "macro/event_text.h"
#include "macro/guid.h"
#include "macro/keep_unreadable.h"
#include "macro/text.h"
#include "macro/unique_name.h"
#include "platform/atomic_file.h"

namespace fs = std::filesystem;

namespace pelmora::macro {

namespace {

// The top-level array of group objects; kMacros is the array of macro objects inside each group.
constexpr const char* kGroups = "MacroGrpInfo";
constexpr const char* kMacros = "MacroInfo";

// An empty list gives {} with no MacroGrpInfo member at all.
Json DocumentFrom(const std::vector<MacroGroup>& groups) {
  Json doc = Json::object();
  if (groups.empty()) return doc;
  Json list = Json::array();
  for (const MacroGroup& g : groups) list.push_back(GroupToJson(g));
  doc[kGroups] = std::move(list);
  return doc;
}

// The document made from the list; members the library does not model stay
// as they were in `old`.
Json RebuiltDocument(const std::vector<MacroGroup>& groups, const Json& old) {
  Json rebuilt = DocumentFrom(groups);
  for (auto it = old.begin(); it != old.end(); ++it) {
    // Every member of `old` except the groups is copied over, so the groups always come from the
    // list.
    if (it.key() != kGroups) rebuilt[it.key()] = it.value();
  }
  // DocumentFrom drops the member for an empty list; a file that had the member keeps an empty
  // array instead of losing the key.
  if (groups.empty() && old.contains(kGroups)) rebuilt[kGroups] = Json::array();
  return rebuilt;
}

}  // namespace

// Groups are appended as they parse, so on failure `groups` holds those read before the error,
// which Load reports and keeps. `document` is set only on success. Every std::exception, nlohmann
// parse errors included, becomes the error text.
bool ParseLibrary(std::string_view text, std::vector<MacroGroup>& groups, std::string& error,
                  Json* document) {
  try {
    Json parsed = Json::parse(text);
    const Json& doc = parsed;
    if (!doc.is_object()) throw FormatError("the library must be a JSON object");
    if (auto it = doc.find(kGroups); it != doc.end()) {
      if (!it->is_array()) throw FormatError("\"MacroGrpInfo\" must be an array");
      for (const Json& g : *it) groups.push_back(GroupFromJson(g));
    }
    if (document) *document = std::move(parsed);
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

// With root "/r", the library is "/r/res/MacroDock/MacroData/macroConfig.json" and the backup is
// the same path with ".bak" appended.
LibraryPaths LibraryPaths::Under(const std::string& root) {
  std::string base = root + "/res/MacroDock/";
  return {base + "MacroData/macroConfig.json", base + "MacroData/macroConfig.json.bak",
          base + "MacroDataReset/macroReset.json"};
}

MacroLibrary::MacroLibrary(LibraryPaths paths)
    : paths_(std::move(paths)), writer_(LibraryWriter::For(paths_.library)) {}

MacroLibrary::~MacroLibrary() { writer_->Flush(); }

// Without a messageBox_ callback, the title and text go to the log and the button label is
// dropped.
void MacroLibrary::ShowMessage(const std::string& title, const std::string& text,
                               const std::string& button) const {
  if (messageBox_) {
    messageBox_({title, text, button});
  } else {
    log::Warning("%s: %s", title.c_str(), text.c_str());
  }
}

// A missing file gives kMissing with an empty list and an empty document; a file that cannot be
// read or parsed gives kFailed. The file is read outside the lock, which is held only while the
// new list, document and cache replace the old ones together.
LoadStatus MacroLibrary::Load() {
  std::vector<MacroGroup> groups;
  Json doc = Json::object();
  LoadStatus status = LoadStatus::kLoaded;
  std::error_code ec;
  std::string text;
  writer_->Flush();  // what this process wrote last is what is read
  if (!fs::exists(paths_.library, ec)) {
    status = LoadStatus::kMissing;
  } else if (!platform::ReadFile(paths_.library, text)) {
    log::SystemError(errno, "macro library " + paths_.library + " cannot be read");
    status = LoadStatus::kFailed;
  } else {
    std::string error;
    if (!ParseLibrary(text, groups, error, &doc)) {
      log::Error("macro library %s: %s (%zu group(s) read before the error)", paths_.library.c_str(),
                 error.c_str(), groups.size());
      status = LoadStatus::kFailed;
    }
  }
  if (status == LoadStatus::kFailed) {
    // The document keeps what could be read, so list and document agree; the
    // file itself is kept aside before it is next rewritten.
    doc = DocumentFrom(groups);
    // PrepareRewrite sees this flag and keeps the file aside before anything overwrites it.
    unreadable_ = true;
  } else {
    unreadable_ = false;
  }
  std::lock_guard lock(listMutex_);
  groups_ = std::move(groups);
  doc_ = std::move(doc);
  docBehindList_ = false;
  ResetTextCache();
  return status;
}

// Returns false, which blocks the write, when the unreadable file cannot be kept. After one
// success the flag is cleared, so only the first rewrite after a failed load keeps a copy. A
// failure to create the directory is ignored here and surfaces when the write itself fails.
bool MacroLibrary::PrepareRewrite() {
  if (unreadable_) {
    writer_->Flush();  // the file as it is now is the one kept
    if (!KeepUnreadableFile(paths_.library)) {
      log::Error("macro library not saved: its unreadable file could not be kept");
      return false;
    }
    unreadable_ = false;
  }
  std::error_code ec;
  fs::create_directories(fs::path(paths_.library).parent_path(), ec);
  return true;
}

// After WriteInBackground the text is queued and true is returned at once, with failures reported
// through the callback; otherwise the result is that of the immediate write.
bool MacroLibrary::WriteLibrary(TextPieces text) {
  if (!PrepareRewrite()) return false;
  if (writeFailed_) {
    writer_->WriteLater(std::move(text), writeFailed_);
    return true;
  }
  return writer_->WriteNow(text);
}

void MacroLibrary::WriteInBackground(std::function<void()> failed) { writeFailed_ = std::move(failed); }

void MacroLibrary::Flush() { writer_->Flush(); }

namespace {

// Text of a value dumped on its own, placed at the given depth of the file.
void AppendIndented(std::string& out, const std::string& text, int depth) {
  // Lines after the first gain depth*4 spaces; the first line is not indented because the caller
  // has already placed it. At depth 1, "[\n    1\n]" becomes "[\n        1\n    ]".
  const std::string newline = "\n" + std::string(static_cast<size_t>(depth) * 4, ' ');
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    out.append(text, start, nl - start);
    out += newline;
  }
  out.append(text, start, std::string::npos);
}

// Uses the same dump settings as the whole document, so cached pieces match DumpDocument byte for
// byte.
std::string Dump(const Json& value) { return DumpDocument(value); }

}  // namespace

// Makes one row per element of the group array, each sized to that group's macro count and filled
// with null texts. A group that is not an object, or has no macro array, gets an empty row. The
// cache thus mirrors doc_'s shape with nothing cached yet.
void MacroLibrary::ResetTextCache() {
  macroText_.clear();
  auto it = doc_.find(kGroups);
  if (it == doc_.end() || !it->is_array()) return;
  for (const Json& g : *it) {
    auto m = g.is_object() ? g.find(kMacros) : g.end();
    macroText_.emplace_back(g.is_object() && m != g.end() && m->is_array() ? m->size() : 0);
  }
}

// A group whose MacroInfo is not an array counts as SIZE_MAX, which no row size matches, so such a
// document reports a mismatch even right after ResetTextCache.
bool MacroLibrary::CacheMatchesDocument() const {
  auto it = doc_.find(kGroups);
  if (it == doc_.end()) return macroText_.empty();
  if (!it->is_array() || it->size() != macroText_.size()) return false;
  for (size_t g = 0; g < macroText_.size(); ++g) {
    const Json& group = (*it)[g];
    if (!group.is_object()) return false;
    auto m = group.find(kMacros);
    size_t count = m == group.end() ? 0 : m->is_array() ? m->size() : SIZE_MAX;
    if (count != macroText_[g].size()) return false;
  }
  return true;
}

// The same text as DumpDocument(doc_), with the unchanged macro objects
// taken from the cache: the text between them is made anew, the macros are
// shared pieces.
TextPieces MacroLibrary::Serialise() {
  SyncDocument();
  // A cache out of step with the document is rebuilt once. If it is still out of step (a group
  // that is not an object, or a MacroInfo that is not an array), the whole document is dumped as a
  // single piece.
  if (!CacheMatchesDocument()) ResetTextCache();
  if (!CacheMatchesDocument()) return {std::make_shared<const std::string>(DumpDocument(doc_))};
  TextPieces pieces;
  std::string out;
  // Closes the glue written so far into its own piece, so that a cached macro text can follow as a
  // separate shared piece.
  auto endGlue = [&] {
    pieces.push_back(std::make_shared<const std::string>(std::move(out)));
    out.clear();
  };
  out += "{";
  bool firstKey = true;
  // doc_ iterates its keys in ascending order, the same order dump() uses, which keeps the output
  // identical to DumpDocument.
  for (auto it = doc_.begin(); it != doc_.end(); ++it) {
    out += firstKey ? "\n    " : ",\n    ";
    firstKey = false;
    // The key is dumped as a JSON string so that its quotes and escapes match dump().
    out += Dump(Json(it.key())) + ": ";
    if (it.key() != kGroups) {
      AppendIndented(out, Dump(it.value()), 1);
      continue;
    }
    const Json& groups = it.value();
    // dump() prints an empty array as [] even with indentation, so this code must do the same.
    if (groups.empty()) {
      out += "[]";
      continue;
    }
    out += "[";
    for (size_t g = 0; g < groups.size(); ++g) {
      out += g == 0 ? "\n        {" : ",\n        {";
      bool firstMember = true;
      for (auto member = groups[g].begin(); member != groups[g].end(); ++member) {
        out += firstMember ? "\n            " : ",\n            ";
        firstMember = false;
        out += Dump(Json(member.key())) + ": ";
        if (member.key() != kMacros) {
          AppendIndented(out, Dump(member.value()), 3);
          continue;
        }
        const Json& macros = member.value();
        if (macros.empty()) {
          out += "[]";
          continue;
        }
        out += "[";
        for (size_t m = 0; m < macros.size(); ++m) {
          // A null slot is dumped anew at depth 4 and kept, while an unchanged macro reuses its
          // string from earlier saves without copying. A group with two macros yields the pieces
          // glue, macro, glue, macro, glue.
          std::shared_ptr<const std::string>& text = macroText_[g][m];
          if (!text) {
            std::string made;
            AppendIndented(made, Dump(macros[m]), 4);
            text = std::make_shared<const std::string>(std::move(made));
          }
          out += m == 0 ? "\n                " : ",\n                ";
          endGlue();
          pieces.push_back(text);
        }
        out += "\n            ]";
      }
      // A group object with no members prints as {}, as dump() prints it.
      out += firstMember ? "}" : "\n        }";
    }
    out += "\n    ]";
  }
  out += firstKey ? "}" : "\n}";
  endGlue();
  return pieces;
}

bool MacroLibrary::Save() { return WriteLibrary(Serialise()); }

// The stamped name is the backup path plus "-" and the local time as year-month-day, a hyphen,
// then hour-minute-second; when that name exists, "-2", "-3" and so on are appended. The stamped
// copy is written first, then the fixed backup, and a failure of either stops and returns false.
bool MacroLibrary::WriteBackup(const std::string& text) {
  // Besides the one backup the reset always wrote, every reset leaves a copy
  // of its own: a second reset must not overwrite the only copy of the
  // user's library with the factory one.
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &t);
  std::string kept = paths_.backup + "-" + stamp;
  std::error_code ec;
  for (int n = 2; fs::exists(kept, ec); ++n) kept = paths_.backup + "-" + stamp + "-" + std::to_string(n);
  for (const std::string& path : {kept, paths_.backup}) {
    if (!platform::WriteFileAtomic(path, text)) {
      log::SystemError(errno, "cannot write the macro library backup " + path);
      return false;
    }
  }
  log::Info("macro library backed up as %s", kept.c_str());
  return true;
}

// With a factory file: a readable current file is backed up, a missing one needs no backup, and
// one that exists but cannot be read refuses the reset; the factory text is then written as it is.
// Without a factory file, the current document is backed up and its groups are removed, with other
// members kept. Load runs in every case that gets that far, so list, document and cache follow the
// file even when the write failed; the result is that of the write.
bool MacroLibrary::ResetLibrary() {
  writer_->Flush();  // the backup is of the library as last saved
  std::string factory;
  bool ok = true;
  if (platform::ReadFile(paths_.reset, factory)) {
    std::string current;
    std::error_code ec;
    if (platform::ReadFile(paths_.library, current)) {
      if (!WriteBackup(current)) return false;
    } else if (fs::exists(paths_.library, ec)) {
      log::Error("the macro library cannot be read for its backup; reset refused");
      return false;
    }
    ok = WriteLibrary({std::make_shared<const std::string>(std::move(factory))});
  } else {
    log::Warning("no factory macro library at %s: the library is emptied", paths_.reset.c_str());
    SyncDocument();
    if (!WriteBackup(DumpDocument(doc_))) return false;
    doc_.erase(kGroups);
    ResetTextCache();
    ok = Save();
  }
  Load();
  return ok;
}

// Creates the member if absent and replaces a non-array with an empty array, so callers can index
// it the way they index groups_.
Json& MacroLibrary::DocGroups() {
  SyncDocument();
  Json& list = doc_[kGroups];
  if (!list.is_array()) list = Json::array();
  return list;
}

// The indices must already be valid in both list and document; nothing is checked here.
Json& MacroLibrary::DocMacro(int group, int macro) { return DocGroups()[group][kMacros][macro]; }

// A null slot makes the next Serialise dump that macro afresh. Indices outside the cache are
// ignored, and the shape check in Serialise then resets the cache.
void MacroLibrary::ForgetText(int group, int macro) {
  if (group < static_cast<int>(macroText_.size()) && macro < static_cast<int>(macroText_[group].size())) {
    macroText_[group][macro].reset();
  }
}

bool MacroLibrary::ValidMacro(int group, int macro) const {
  return group >= 0 && group < static_cast<int>(groups_.size()) && macro >= 0 &&
         macro < static_cast<int>(groups_[group].macros.size());
}

// The open macro is matched by guids, not by indices, so inserts or deletes around it keep it
// identified. An empty workingGuid_ means no macro is open.
bool MacroLibrary::IsOpen(int group, int macro) const {
  return ValidMacro(group, macro) && !workingGuid_.empty() && groups_[group].guid == workingGroupGuid_ &&
         groups_[group].macros[macro].guid == workingGuid_;
}

int MacroLibrary::AddGroup(const std::u16string& name, int selectedIndex) {
  std::string guid = NewGuid();
  if (guid.empty()) return -1;
  MacroGroup g;
  g.guid = guid;
  g.name = UniqueGroupName(name);
  // The new group goes after the selected one: selectedIndex -1 gives 0, and 5 with three groups
  // gives 3, the end of the list.
  int at = std::clamp(selectedIndex + 1, 0, static_cast<int>(groups_.size()));
  // Read before DocGroups creates the member, so an undo can remove it again.
  const bool hadList = doc_.contains(kGroups);
  {
    std::lock_guard lock(listMutex_);
    Json& list = DocGroups();
    list.insert(list.begin() + at, Json{{"GrpName", NameToJson(g.name)}, {"GrpGuid", g.guid}});
    groups_.insert(groups_.begin() + at, std::move(g));
    // The cache gets a row only when it was in step with the list before the insert; otherwise
    // Serialise resets it.
    if (macroText_.size() + 1 == list.size()) {
      macroText_.insert(macroText_.begin() + std::min<size_t>(at, macroText_.size()),
                        std::vector<std::shared_ptr<const std::string>>{});
    }
  }
  if (!Save()) {
    // A group the file does not hold would vanish at the next start.
    UndoGroupInsert(at, hadList);
    return -1;
  }
  return at;
}

// The whole cache is rebuilt rather than one row removed, since the inserted row may never have
// been added.
void MacroLibrary::UndoGroupInsert(int at, bool hadList) {
  std::lock_guard lock(listMutex_);
  Json& list = DocGroups();
  list.erase(list.begin() + at);
  if (!hadList) doc_.erase(kGroups);
  groups_.erase(groups_.begin() + at);
  ResetTextCache();
}

// Unlike AddGroup, the name is taken as given, and a failed save does not undo the rename. No
// cached text is dropped, because group members outside MacroInfo are written fresh by every
// Serialise.
bool MacroLibrary::RenameGroup(int index, const std::u16string& name) {
  if (index < 0 || index >= static_cast<int>(groups_.size())) return false;
  {
    std::lock_guard lock(listMutex_);
    groups_[index].name = name;
    DocGroups()[index]["GrpName"] = NameToJson(name);
  }
  return Save();
}

// The cache row is removed too, so rows keep lining up with groups.
bool MacroLibrary::DeleteGroup(int index) {
  if (index < 0 || index >= static_cast<int>(groups_.size())) return false;
  {
    std::lock_guard lock(listMutex_);
    groups_.erase(groups_.begin() + index);
    Json& list = DocGroups();
    list.erase(list.begin() + index);
    if (index < static_cast<int>(macroText_.size())) macroText_.erase(macroText_.begin() + index);
  }
  return Save();
}

int MacroLibrary::AddMacro(int group, int selectedMacro, const std::u16string& name) {
  if (group < 0 || group >= static_cast<int>(groups_.size())) return -1;
  std::string guid = NewGuid();
  if (guid.empty()) return -1;
  MacroEntry e;
  e.guid = guid;
  e.name = UniqueMacroName(group, name);
  auto& macros = groups_[group].macros;
  int at = std::clamp(selectedMacro + 1, 0, static_cast<int>(macros.size()));
  // Taken before the insert below creates an empty array, so a rollback can restore a group that
  // had no MacroInfo.
  const bool hadList = DocGroups()[group].contains(kMacros);
  {
    std::lock_guard lock(listMutex_);
    Json& docGroup = DocGroups()[group];
    Json& list = docGroup[kMacros];
    if (!list.is_array()) list = Json::array();
    list.insert(list.begin() + at, MacroToJson(e));
    macros.insert(macros.begin() + at, std::move(e));
    // A null slot at the new index makes Serialise dump the new macro, while its neighbours keep
    // their cached text.
    if (group < static_cast<int>(macroText_.size()) && at <= static_cast<int>(macroText_[group].size())) {
      macroText_[group].insert(macroText_[group].begin() + at, nullptr);
    }
  }
  if (!Save()) {
    // Same as a group: what the file does not hold is not shown as added.
    std::lock_guard lock(listMutex_);
    Json& docGroup = DocGroups()[group];
    Json& list = docGroup[kMacros];
    list.erase(list.begin() + at);
    if (!hadList) docGroup.erase(kMacros);
    macros.erase(macros.begin() + at);
    ResetTextCache();
    return -1;
  }
  return at;
}

// The macro's JSON object is replaced whole from its model entry; callers check the indices.
bool MacroLibrary::RewriteMacro(int group, int macro) {
  DocMacro(group, macro) = MacroToJson(groups_[group].macros[macro]);
  ForgetText(group, macro);
  return Save();
}

bool MacroLibrary::RenameMacro(int group, int macro, const std::u16string& name) {
  if (!ValidMacro(group, macro)) return false;
  {
    std::lock_guard lock(listMutex_);
    MacroEntry& e = groups_[group].macros[macro];
    e.name = name;
    // Keeps the open macro's name in step when the renamed macro is the open one.
    if (e.guid == workingGuid_) workingName_ = name;
  }
  return RewriteMacro(group, macro);
}

bool MacroLibrary::DeleteMacro(int group, int macro) {
  if (group < 0 || group >= static_cast<int>(groups_.size())) return false;
  // An empty group shows a message and fails before the index check.
  if (groups_[group].macros.empty()) {
    ShowMessage("\u63D0\u793A\u6846", "DeleteMacro  !", texts_.messageOk);
    return false;
  }
  if (!ValidMacro(group, macro)) return false;
  {
    std::lock_guard lock(listMutex_);
    auto& macros = groups_[group].macros;
    macros.erase(macros.begin() + macro);
    Json& list = DocGroups()[group][kMacros];
    list.erase(list.begin() + macro);
    if (group < static_cast<int>(macroText_.size()) && macro < static_cast<int>(macroText_[group].size())) {
      macroText_[group].erase(macroText_[group].begin() + macro);
    }
  }
  return Save();
}

// working_ is updated too, so a later StoreWorkingRecord of the open macro does not write the old
// cycle back.
bool MacroLibrary::SetCycle(int group, int macro, uint8_t rptType, uint16_t macRpt) {
  if (!ValidMacro(group, macro)) return false;
  if (IsOpen(group, macro)) {
    working_.rptType = rptType;
    working_.macRpt = macRpt;
  }
  {
    std::lock_guard lock(listMutex_);
    MacroRecord& r = groups_[group].macros[macro].record;
    r.rptType = rptType;
    r.macRpt = macRpt;
  }
  return RewriteMacro(group, macro);
}

// The record is copied, so edits to working_ reach the list only through StoreWorkingRecord.
// selectedGroup and selectedMacro follow the opened macro.
bool MacroLibrary::OpenMacro(int group, int macro) {
  if (!ValidMacro(group, macro)) return false;
  const MacroEntry& e = groups_[group].macros[macro];
  working_ = e.record;
  workingGroupGuid_ = groups_[group].guid;
  workingGuid_ = e.guid;
  workingName_ = e.name;
  selectedGroup = group;
  selectedMacro = macro;
  return true;
}

// Logs only when the indices are valid but name a macro other than the open one; invalid indices
// fail without a log.
bool MacroLibrary::StoreWorkingRecord(int group, int macro) {
  if (!IsOpen(group, macro)) {
    if (ValidMacro(group, macro))
      log::Error("macro %d of group %d is not the open macro: not overwritten", macro, group);
    return false;
  }
  {
    std::lock_guard lock(listMutex_);
    groups_[group].macros[macro].record = working_;
  }
  return RewriteMacro(group, macro);
}

void MacroLibrary::RefuseMessage(EditResult result) const {
  // Only kFull and kTooManyXY have a message; other refusals are returned without one.
  if (result == EditResult::kFull) ShowMessage(texts_.tip, texts_.exceed, texts_.messageOk);
  if (result == EditResult::kTooManyXY) ShowMessage(texts_.tip, texts_.xyWarn, texts_.messageOk);
}

namespace {
// For XY events the text supplies both extra values. Delay, key and mouse-button events carry
// none, so theirs are zeroed. Other kinds keep the values the caller gave.
MacroEvent Normalised(MacroEvent e, const std::string& text) {
  if (e.code == kCodeXY) {
    ParseXYText(text, e.ext0, e.ext1);
  } else if (KindOf(e.code) == EventKind::kDelay || KindOf(e.code) == EventKind::kKey ||
             KindOf(e.code) == EventKind::kMouseButton) {
    e.ext0 = e.ext1 = 0;
  }
  return e;
}
}  // namespace

EditResult MacroLibrary::InsertEvent(int group, int macro, int i, const MacroEvent& event,
                                     const std::string& text) {
  if (!IsOpen(group, macro)) return EditResult::kBadIndex;
  // The edit is made on a copy, so a refused insert leaves working_ unchanged. kNotSaved means
  // working_ and the list changed but the file write failed.
  MacroRecord edited = working_;
  EditResult result = InsertEventAt(edited, i, Normalised(event, text));
  if (result != EditResult::kDone) {
    RefuseMessage(result);
    return result;
  }
  working_ = edited;
  return StoreWorkingRecord(group, macro) ? EditResult::kDone : EditResult::kNotSaved;
}

EditResult MacroLibrary::ReplaceEvent(int group, int macro, int i, const MacroEvent& event,
                                      const std::string& text) {
  if (!IsOpen(group, macro)) return EditResult::kBadIndex;
  MacroRecord edited = working_;
  EditResult result = ReplaceEventAt(edited, i, Normalised(event, text));
  if (result != EditResult::kDone) {
    RefuseMessage(result);
    return result;
  }
  working_ = edited;
  return StoreWorkingRecord(group, macro) ? EditResult::kDone : EditResult::kNotSaved;
}

EditResult MacroLibrary::DeleteEvent(int group, int macro, int i) {
  if (!IsOpen(group, macro)) return EditResult::kBadIndex;
  // Unlike InsertEvent and ReplaceEvent, this edits working_ directly.
  EditResult result = RemoveEventAt(working_, i);
  if (result != EditResult::kDone) return result;
  return StoreWorkingRecord(group, macro) ? EditResult::kDone : EditResult::kNotSaved;
}

std::string MacroLibrary::EventText(const MacroRecord& record, int i) {
  // Presses and releases are counted only for events other than delays, XY, DPI and LED. The
  // counters are only ever increased here, so they accumulate across calls.
  if (i >= 0 && i < kMaxEvents && KindOf(record.macVal[i]) != EventKind::kDelay &&
      record.macVal[i] != kCodeXY && record.macVal[i] != kCodeDpi && record.macVal[i] != kCodeLed) {
    if (record.macSta[i] == kStatePress) ++pressCount_;
    if (record.macSta[i] == kStateRelease) ++releaseCount_;
  }
  return macro::EventText(record, i);
}

std::u16string MacroLibrary::UniqueGroupName(const std::u16string& name) const {
  std::vector<std::u16string> names;
  for (const MacroGroup& g : groups_) names.push_back(g.name);
  return UniqueName(name, names);
}

std::u16string MacroLibrary::UniqueMacroName(int group, const std::u16string& name) const {
  std::vector<std::u16string> names;
  if (group >= 0 && group < static_cast<int>(groups_.size())) {
    for (const MacroEntry& e : groups_[group].macros) names.push_back(e.name);
  }
  return UniqueName(name, names);
}

// An imported group always gets a new guid and a unique name, so importing the same group twice
// yields two distinct groups. The cache is reset because none of the group's macros has text yet.
// After a successful save, Load re-reads the file so the model reflects what was written.
int MacroLibrary::InsertGroup(int insertAt, MacroGroup group) {
  std::string guid = NewGuid();
  if (guid.empty()) return -1;
  group.guid = guid;
  group.name = UniqueGroupName(group.name);
  int at = std::clamp(insertAt, 0, static_cast<int>(groups_.size()));
  const bool hadList = doc_.contains(kGroups);
  {
    std::lock_guard lock(listMutex_);
    Json& list = DocGroups();
    list.insert(list.begin() + at, GroupToJson(group));
    groups_.insert(groups_.begin() + at, std::move(group));
    ResetTextCache();
  }
  if (!Save()) {
    // An import that could not be stored leaves the library as it was.
    UndoGroupInsert(at, hadList);
    return -1;
  }
  Load();
  return at;
}

std::optional<Json> MacroLibrary::GroupObject(int index) const {
  // What the rebuild would make of it.
  if (docBehindList_) {
    if (index < 0 || index >= static_cast<int>(groups_.size())) return std::nullopt;
    return GroupToJson(groups_[index]);
  }
  auto it = doc_.find(kGroups);
  if (it == doc_.end() || index < 0 || index >= static_cast<int>(it->size())) return std::nullopt;
  return (*it)[index];
}

// Both guids must match, and an empty guid never does. It takes no lock itself; FindRecord calls
// it under listMutex_.
std::optional<std::pair<int, int>> MacroLibrary::FindMacro(const std::string& grpGuid,
                                                           const std::string& macGuid) const {
  if (grpGuid.empty() || macGuid.empty()) return std::nullopt;
  for (size_t g = 0; g < groups_.size(); ++g) {
    if (groups_[g].guid != grpGuid) continue;
    for (size_t m = 0; m < groups_[g].macros.size(); ++m) {
      if (groups_[g].macros[m].guid == macGuid) return std::pair{static_cast<int>(g), static_cast<int>(m)};
    }
  }
  return std::nullopt;
}

std::optional<MacroRecord> MacroLibrary::FindRecord(const std::string& grpGuid,
                                                    const std::string& macGuid) const {
  std::lock_guard lock(listMutex_);
  auto found = FindMacro(grpGuid, macGuid);
  if (!found) return std::nullopt;
  return groups_[found->first].macros[found->second].record;
}

bool MacroLibrary::AdjustBindCount(const std::string& grpGuid, const std::string& macGuid, int delta) {
  auto found = FindMacro(grpGuid, macGuid);
  if (!found) return false;
  auto [g, m] = *found;
  std::lock_guard lock(listMutex_);
  MacroEntry& e = groups_[g].macros[m];
  // Computed in 64 bits and clamped at zero, so bindKeys 1 with delta -3 gives 0. Only the
  // document and the cache change; the file changes at the next Save.
  long long count = static_cast<long long>(e.bindKeys) + delta;
  e.bindKeys = static_cast<uint32_t>(std::max(count, 0LL));
  DocMacro(g, m)["BindKeys"] = e.bindKeys;
  ForgetText(g, m);
  return true;
}

// Like AddUsage, this changes only the list; the document gets usage through RebuildDocument or
// RebuildText.
void MacroLibrary::ClearUsage(const std::u16string& device) {
  std::lock_guard lock(listMutex_);
  for (MacroGroup& g : groups_) {
    for (MacroEntry& e : g.macros) e.usage.erase(device);
  }
}

bool MacroLibrary::AddUsage(const std::string& grpGuid, const std::string& macGuid,
                            const std::u16string& device, const std::string& config,
                            const std::string& keyName) {
  auto found = FindMacro(grpGuid, macGuid);
  if (!found) return false;
  std::lock_guard lock(listMutex_);
  // Pairs are appended as they come, duplicates included.
  groups_[found->first].macros[found->second].usage[device].emplace_back(config, keyName);
  return true;
}

bool MacroLibrary::RebuildDocument() {
  RebuildFromList();
  return Save();
}

// The closure captures copies of the list and of the non-group members, so it produces the same
// text whenever it runs, regardless of later edits. Setting docBehindList_ makes the next use of
// doc_ rebuild it from the list. Returns nullopt when an unreadable file could not be kept.
std::optional<std::function<std::string()>> MacroLibrary::RebuildText() {
  if (!PrepareRewrite()) return std::nullopt;
  // The caller writes this text after whatever this library handed over.
  writer_->Flush();
  // Only what the file keeps beside the groups is copied from the document.
  Json rest = Json::object();
  for (auto it = doc_.begin(); it != doc_.end(); ++it)
    rest[it.key()] = it.key() == kGroups ? Json::array() : it.value();
  docBehindList_ = true;
  return [groups = groups_, rest = std::move(rest)] { return DumpDocument(RebuiltDocument(groups, rest)); };
}

void MacroLibrary::RebuildFromList() {
  doc_ = RebuiltDocument(groups_, doc_);
  docBehindList_ = false;
  // The whole cache is reset because every group object may have changed.
  ResetTextCache();
}

void MacroLibrary::SyncDocument() {
  if (docBehindList_) RebuildFromList();
}

}  // namespace pelmora::macro
