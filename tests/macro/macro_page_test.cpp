// The macro page's rules without a window: selection by GUID, groups and
// macros, renames, deletes that ask first, the cycle and random-delay
// entries, event rows, and the page and library staying equal to the file
// when it cannot be rewritten.

#include "macro/macro_page.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sys/resource.h>

#include <csignal>
#include <deque>
#include <map>

#include "library_fixture.h"
#include "macro/keyboard_layout.h"
#include "macro/text.h"
#include "platform/ini.h"

namespace pelmora::macro::test {
namespace {

// Stands in for the window: it records the key of every message and question in order, and answers
// each question with the next queued answer.
class FakeHost : public PageHost {
 public:
  void Message(const std::string& key) override { shown.push_back(key); }
  // Each question takes the front answer off the queue, so a test scripts one answer per expected
  // question; once the queue is empty every question is answered with false, so an unscripted
  // question counts as a refusal.
  bool Confirm(const std::string& key) override {
    asked.push_back(key);
    bool a = answers.empty() ? false : answers.front();
    if (!answers.empty()) answers.pop_front();
    return a;
  }
  // Nothing here clears these lists, so tests compare the whole history or its last entry, or
  // clear them themselves.
  std::vector<std::string> shown, asked;
  std::deque<bool> answers;
};

// Writes to files fail above `bytes` for as long as it lives; reads work.
class WriteLimit {
 public:
  // Ignoring SIGXFSZ first means a write past the limit fails with an error instead of ending the
  // test process. Only the soft limit is lowered, and the old limits are kept so the destructor
  // can put them back.
  explicit WriteLimit(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit l = old_;
    l.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &l);
  }
  // Restores both old limits when the scope ends; SIGXFSZ stays ignored.
  ~WriteLimit() { setrlimit(RLIMIT_FSIZE, &old_); }

 private:
  rlimit old_{};
};

class MacroPageTest : public LibraryTest {
 protected:
  // The "us" layout makes the usages 4, 5 and 6 show as the row texts A, B and C. The text lookup
  // knows only two keys and gives an empty string for any other. The page is opened only after
  // both are set.
  void SetUp() override {
    KeyboardLayout::Current().Use("us");
    page.SetTexts([](const std::string& key) {
      static const std::map<std::string, std::string> texts{{"New Group", "Group"}, {"New Macro", "Macro"}};
      auto it = texts.find(key);
      return it == texts.end() ? std::string{} : it->second;
    });
    page.Open();
  }
  // The page member below calls this during its own construction, which works because the base
  // fixture and its `dir` are already built by then.
  std::string Settings() const { return dir / "Set.ini"; }
  // Library names are UTF-16, so they are converted to UTF-8 to compare them with plain literals.
  std::string Name(int g) const { return Utf16ToUtf8(lib.groups()[g].name); }
  std::string Name(int g, int m) const { return Utf16ToUtf8(lib.groups()[g].macros[m].name); }
  std::vector<std::string> RowTexts() const {
    std::vector<std::string> out;
    for (const PageRow& r : page.rows()) out.push_back(r.text);
    return out;
  }
  // A macro with the keys A, B, C pressed (three rows).
  void OpenMacroWithThreeRows() {
    // On an empty library this also creates the group. Each insert goes after the current last
    // row; with no rows the index is -1 (size 0 minus 1). A failed ASSERT here only leaves this
    // helper, and the calling test goes on.
    ASSERT_TRUE(page.AddMacro());
    for (uint8_t usage : {4, 5, 6}) {
      ASSERT_GE(page.ApplyEditor(kInsertAfter, static_cast<int>(page.rows().size()) - 1,
                                 {usage, "", kStatePress, 10}),
                0);
    }
  }

  // Declared before `page` because members are built in declaration order and the page keeps a
  // reference to the host.
  FakeHost host;
  MacroPage page{lib, host, Settings()};
};

TEST_F(MacroPageTest, NewMacroOnAnEmptyLibraryComesWithItsGroupAndIsOpen) {
  ASSERT_TRUE(page.AddMacro());
  ASSERT_EQ(lib.groups().size(), 1u);
  EXPECT_EQ(Name(0), "Group");
  EXPECT_EQ(Name(0, 0), "Macro");
  EXPECT_EQ(page.group(), 0);
  EXPECT_EQ(page.macro(), 0);
  EXPECT_EQ(page.cycleType(), kCycleTimes);
  EXPECT_EQ(page.repeatCount(), 1);
  // The repeat count of 1 is in the written file too, not only in the page.
  EXPECT_EQ(Reloaded()->groups()[0].macros[0].record.macRpt, 1);

  // A new group comes after the selected one, with a first macro.
  ASSERT_TRUE(page.AddGroup());
  ASSERT_EQ(lib.groups().size(), 2u);
  // The default name "Group" is taken, so the new group gets the suffix "0".
  EXPECT_EQ(Name(1), "Group0");
  EXPECT_EQ(Name(1, 0), "Macro");
  EXPECT_EQ(page.group(), 1);
  EXPECT_EQ(page.macro(), 0);
  // A second macro goes after the open one.
  ASSERT_TRUE(page.AddMacro());
  EXPECT_EQ(Name(1, 1), "Macro0");
}

TEST_F(MacroPageTest, MacrosAreOpenedByGuidNotByName) {
  ASSERT_TRUE(page.AddMacro());
  ASSERT_TRUE(page.AddMacro());
  // Two macros of the same name (an import may bring such).
  ASSERT_TRUE(lib.RenameMacro(0, 1, u"Macro"));
  // Only macro 1, the one open after the second AddMacro, gets a row, so the row count tells the
  // two same-named macros apart.
  ASSERT_GE(page.ApplyEditor(kInsertBefore, -1, {4, "", kStatePress, 10}), 0);
  const std::string g = lib.groups()[0].guid, second = lib.groups()[0].macros[1].guid;
  ASSERT_TRUE(page.SelectMacro(lib.groups()[0].guid, lib.groups()[0].macros[0].guid));
  EXPECT_TRUE(page.rows().empty());
  ASSERT_TRUE(page.SelectMacro(g, second));
  EXPECT_EQ(page.macro(), 1);
  EXPECT_EQ(page.rows().size(), 1u);
  // An unknown GUID fails and leaves the selection at macro 1.
  EXPECT_FALSE(page.SelectMacro(g, "no-such-guid"));
  EXPECT_EQ(page.macro(), 1);
}

TEST_F(MacroPageTest, RenameRules) {
  ASSERT_TRUE(page.AddGroup());
  ASSERT_TRUE(page.AddGroup());
  ASSERT_EQ(Name(1), "Group0");
  EXPECT_FALSE(page.RenameGroup(1, ""));        // empty: the old name stays
  EXPECT_FALSE(page.RenameGroup(1, "Group0"));  // unchanged
  EXPECT_EQ(Name(1), "Group0");
  // Renaming to a name another group has succeeds, but the clash gets the suffix: "Group" becomes
  // "Group0" again.
  EXPECT_TRUE(page.RenameGroup(1, "Group"));  // another group's name
  EXPECT_EQ(Name(1), "Group0");
  EXPECT_TRUE(page.RenameGroup(1, "Sniper"));
  EXPECT_EQ(Utf16ToUtf8(Reloaded()->groups()[1].name), "Sniper");
  ASSERT_TRUE(page.AddMacro());
  // Group 1 already holds "Macro" at index 0, so renaming macro 1 to "Macro" gives "Macro0".
  EXPECT_TRUE(page.RenameMacro(1, 1, "Macro"));
  EXPECT_EQ(Name(1, 1), "Macro0");
}

TEST_F(MacroPageTest, DeletingAGroupWithMacrosOrResettingAsksFirst) {
  ASSERT_TRUE(page.AddGroup());  // with its first macro
  const std::string before = FileText(paths.library);

  host.answers = {false};
  // The refusal leaves the file byte for byte as it was.
  EXPECT_FALSE(page.DeleteGroup(0));
  EXPECT_EQ(host.asked, std::vector<std::string>{"DelGroup"});
  EXPECT_EQ(FileText(paths.library), before);

  // A bound macro asks with the bound-macro text.
  lib.AddUsage(lib.groups()[0].guid, lib.groups()[0].macros[0].guid, u"GM1", "Config1", "Left");
  host.answers = {true};
  EXPECT_TRUE(page.DeleteGroup(0));
  EXPECT_EQ(host.asked.back(), "DelMacro");
  EXPECT_TRUE(Reloaded()->groups().empty());

  // An empty group goes without a question.
  page.SelectGroup(lib.AddGroup(u"Empty", -1));
  host.asked.clear();
  EXPECT_TRUE(page.DeleteGroup(0));
  EXPECT_TRUE(host.asked.empty());
  EXPECT_EQ(page.group(), -1);

  ASSERT_TRUE(page.AddGroup());
  host.answers = {false};
  EXPECT_FALSE(page.ResetLibrary());
  EXPECT_EQ(lib.groups().size(), 1u);
  host.answers = {true};
  EXPECT_TRUE(page.ResetLibrary());
  EXPECT_TRUE(lib.groups().empty());
  EXPECT_EQ(page.group(), -1);
}

TEST_F(MacroPageTest, DeletesSelectWhatTakesThePlace) {
  ASSERT_TRUE(page.AddGroup());
  ASSERT_TRUE(page.AddMacro());
  ASSERT_TRUE(page.AddMacro());  // macros 0, 1, 2; 2 open
  // The GUID of macro 2 is kept so the test can check which macro takes the place of the deleted
  // one.
  const std::string last = lib.groups()[0].macros[2].guid;
  ASSERT_TRUE(page.SelectMacroAt(0, 1));
  // Deleting the open macro 1 moves macro 2 down to index 1, and that macro becomes the working
  // one.
  ASSERT_TRUE(page.DeleteMacro(0, 1));
  EXPECT_EQ(page.macro(), 1);  // the next macro
  EXPECT_EQ(lib.workingGuid(), last);
  ASSERT_TRUE(page.DeleteMacro(0, 1));
  // Now index 1 was the last macro, so the selection steps back to index 0.
  EXPECT_EQ(page.macro(), 0);  // the last went: the previous one

  // Deleting another group keeps the open macro open.
  ASSERT_TRUE(page.AddGroup());  // group 1 open
  const std::string open = lib.workingGuid();
  page.SelectMacroAt(1, 0);
  host.answers = {true};
  // Group 1 moves down to index 0, and the open macro is still the working one.
  ASSERT_TRUE(page.DeleteGroup(0));
  EXPECT_EQ(page.group(), 0);
  EXPECT_EQ(page.macro(), 0);
  EXPECT_EQ(lib.workingGuid(), open);
}

TEST_F(MacroPageTest, RepeatCountIsNormalisedWhenCommitted) {
  struct Case {
    const char* typed;
    uint16_t count;
  } cases[] = {{"70000", 65535}, {"", 1},     {"0", 1},        {"abc", 1},
               {"12", 12},       {"007", 7},  {"65535", 65535}, {"99999999999999999999", 65535},
               {"-4", 1},        {"3x", 1}};
  // The cases show the rules: a plain decimal number is taken with leading zeros dropped ("007"
  // gives 7); anything above 65535 is clamped to 65535, even when it overflows; an empty string,
  // 0, a negative number and text with non-digits all give 1.
  for (const Case& c : cases) EXPECT_EQ(MacroPage::NormaliseRepeat(c.typed), c.count) << c.typed;

  ASSERT_TRUE(page.AddMacro());
  ASSERT_TRUE(page.SetCycleType(kCycleUntilClick));
  // Committing returns the normalised text for the entry and switches the cycle back to a count;
  // both are in the file.
  EXPECT_EQ(page.CommitRepeat("70000"), "65535");
  EXPECT_EQ(page.cycleType(), kCycleTimes);
  const auto reloaded = Reloaded();
  const MacroRecord& stored = reloaded->groups()[0].macros[0].record;
  EXPECT_EQ(stored.macRpt, 65535);
  EXPECT_EQ(stored.rptType, kCycleTimes);
}

TEST_F(MacroPageTest, RandomDelayEntriesFallBackToTheLastAcceptedValues) {
  // Defaults lie inside the range the check accepts.
  EXPECT_GE(page.minRandomDelay(), kMinRandomDelay);
  EXPECT_LE(page.maxRandomDelay(), kMaxRandomDelay);
  EXPECT_LE(page.minRandomDelay(), page.maxRandomDelay());

  struct Case {
    const char *min, *max;
    int lo, hi;
  } cases[] = {
      {"30", "400", 30, 400},   {"30", "20", 30, 400},      // a maximum below 25
      {"500", "450", 30, 400},                              // minimum above the maximum: both restored
      {"", "450", 30, 450},     {"40", "", 40, 450},        // empty entries
      {"24", "10001", 40, 450}, {"25", "10000", 25, 10000}, {"x", "1e3", 25, 10000},
  };
  for (const Case& c : cases) {
    page.CommitRandomDelay(c.min, c.max);
    EXPECT_EQ(page.minRandomDelay(), c.lo) << c.min << " " << c.max;
    EXPECT_EQ(page.maxRandomDelay(), c.hi) << c.min << " " << c.max;
  }
  platform::Ini set(Settings());
  // Only accepted values reach the settings file; the last commit left 25 and 10000.
  EXPECT_EQ(set.GetInt("Macro", "MinRandomDelay"), 25);
  EXPECT_EQ(set.GetInt("Macro", "MaxRandomDelay"), 10000);
  page.SetRandomDelay(true);
  EXPECT_EQ(set.GetString("Macro", "UseRandomDelay"), "1");
  page.SetRandomDelay(false);
  EXPECT_EQ(set.GetString("Macro", "UseRandomDelay"), "0");

  // Stored values outside the range (the old default 0) are not taken.
  set.WriteInt("Macro", "MinRandomDelay", 0);
  set.WriteInt("Macro", "MaxRandomDelay", 0);
  // Open reads the settings again, and the out-of-range zeros give way to the defaults.
  page.Open();
  EXPECT_EQ(page.minRandomDelay(), kDefaultMinRandomDelay);
  EXPECT_EQ(page.maxRandomDelay(), kDefaultMaxRandomDelay);
}

TEST_F(MacroPageTest, EventRowsFollowInsertEditAndDelete) {
  EXPECT_FALSE(page.CanInsert());
  // With no macro open, inserting is refused with "SelWarn".
  EXPECT_EQ(host.shown.back(), "SelWarn");
  OpenMacroWithThreeRows();
  EXPECT_EQ(RowTexts(), (std::vector<std::string>{"A", "B", "C"}));
  // Insert before row 1, then edit it into an XY move.
  EXPECT_EQ(page.ApplyEditor(kInsertBefore, 1, MacroPage::NewEvent("menu_Macro_InsertDelay")), 1);
  EXPECT_EQ(RowTexts()[1], "[Delay]");
  EXPECT_EQ(page.ApplyEditor(kEditMode, 1, {kCodeXY, "[→]:12,[↑]:34", 6, 15}), 1);
  EXPECT_EQ(RowTexts()[1], "[→]:12,[↑]:34");
  const auto reloaded = Reloaded();
  const MacroRecord& r = reloaded->groups()[0].macros[0].record;
  // The X and Y values 12 and 34 come from the row text, the other two fields are passed through,
  // and the stored XY count goes up.
  EXPECT_EQ(r.Event(1), (MacroEvent{6, kCodeXY, 12, 34, 15}));
  EXPECT_EQ(r.numXY, 1);

  // Deleting: no row, the last row, the only row.
  EXPECT_EQ(page.DeleteRow(-1), -1);
  EXPECT_EQ(host.shown.back(), "SelOne");
  // Four rows are left; deleting row 3, the last, selects the new last row, 2.
  EXPECT_EQ(page.DeleteRow(3), 2);  // the new last row
  EXPECT_EQ(page.DeleteRow(0), 0);
  EXPECT_EQ(page.DeleteRow(0), 0);
  // Deleting the only row leaves nothing to select (-1), and the stored event count is 0.
  EXPECT_EQ(page.DeleteRow(0), -1);
  EXPECT_TRUE(page.rows().empty());
  EXPECT_EQ(Reloaded()->groups()[0].macros[0].record.num, 0);
}

TEST_F(MacroPageTest, InsertStopsAtTwoHundredAndTheFiftyFirstXYMoveIsRefused) {
  ASSERT_TRUE(page.AddMacro());
  for (int i = 0; i < kMaxXYMoves; ++i) ASSERT_EQ(page.ApplyEditor(kInsertBefore, 0, {kCodeXY, "[←]:1,[↓]:1", 3, 5}), 0);
  const std::string file = FileText(paths.library);
  // One XY move over the limit is refused with -1 before anything is written, so the file and the
  // rows stay as they were.
  EXPECT_EQ(page.ApplyEditor(kInsertBefore, 0, {kCodeXY, "[←]:1,[↓]:1", 3, 5}), -1);
  EXPECT_EQ(FileText(paths.library), file);
  EXPECT_EQ(page.rows().size(), static_cast<size_t>(kMaxXYMoves));
  // Delay rows fill the macro up to the insert limit, after which inserting is refused with
  // "Exceed".
  while (page.rows().size() < static_cast<size_t>(kMaxInsertEvents))
    ASSERT_GE(page.ApplyEditor(kInsertAfter, 0, {kCodeDelay, "[Delay]", 0, 5}), 0);
  EXPECT_FALSE(page.CanInsert());
  EXPECT_EQ(host.shown.back(), "Exceed");
}

TEST_F(MacroPageTest, AFailedSaveLeavesPageLibraryAndFileAsTheyWere) {
  OpenMacroWithThreeRows();
  const std::string file = FileText(paths.library);
  const MacroRecord stored = lib.groups()[0].macros[0].record;
  {
    // Half of the current file size makes any rewrite of the library fail while this scope lasts.
    WriteLimit limit(file.size() / 2);
    EXPECT_EQ(page.DeleteRow(1), -1);
    EXPECT_EQ(page.ApplyEditor(kInsertBefore, 0, {7, "", kStatePress, 10}), -1);
    EXPECT_FALSE(page.RenameGroup(0, "Other"));
    // The failed commit gives back the stored count "1", not the typed "9".
    EXPECT_EQ(page.CommitRepeat("9"), "1");
  }
  // Each of the four failed saves shows "SaveErr" exactly once; nothing else was shown in this
  // test.
  EXPECT_EQ(host.shown, std::vector<std::string>(4, "SaveErr"));
  EXPECT_EQ(FileText(paths.library), file);
  EXPECT_EQ(RowTexts(), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(lib.groups()[0].macros[0].record, stored);
  // The working copy is rolled back as well as the stored record, and the selection stays.
  EXPECT_EQ(lib.working(), stored);
  EXPECT_EQ(Name(0), "Group");
  EXPECT_EQ(page.macro(), 0);
}

TEST_F(MacroPageTest, InTheBackgroundTheLastStateIsWrittenAndAFailureBringsTheFileBack) {
  OpenMacroWithThreeRows();
  const std::string file = FileText(paths.library);
  // Atomic because the failure callback may run on the background writer's thread.
  std::atomic<int> failures{0};
  lib.WriteInBackground([&] { ++failures; });
  {
    WriteLimit limit(file.size() / 2);
    EXPECT_EQ(page.DeleteRow(1), 1);  // returns before the write
    // Flush waits for the pending write, so the failure is counted before the limit is lifted.
    lib.Flush();
  }
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(FileText(paths.library), file);
  // The page only reverts its rows when told of the failure; the file was already restored by the
  // library.
  page.SaveFailed();  // what the window does when told of the failure
  EXPECT_EQ(host.shown.back(), "SaveErr");
  EXPECT_EQ(RowTexts(), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(page.macro(), 0);

  // Edits in a row: the file ends with the last of them, also when the
  // library goes away before its writes are done.
  EXPECT_GE(page.DeleteRow(0), 0);
  EXPECT_GE(page.ApplyEditor(kInsertAfter, 1, {7, "", kStatePress, 10}), 0);
  EXPECT_GE(page.DeleteRow(0), 0);
  const Json expected = lib.document();
  {
    // A second library on the same paths loads the file, renames the group and is destroyed before
    // its writes are done.
    MacroLibrary other(paths);
    other.WriteInBackground([&] { ++failures; });
    other.Load();
    ASSERT_TRUE(other.RenameGroup(0, u"Renamed"));
  }
  EXPECT_EQ(failures, 1);
  auto reread = Reloaded();
  EXPECT_EQ(Utf16ToUtf8(reread->groups()[0].name), "Renamed");
  // The group name comes from the second library, while the macro list must equal the last edit
  // made through `lib`; the failure count stays 1.
  EXPECT_EQ(reread->document()["MacroGrpInfo"][0]["MacroInfo"], expected["MacroGrpInfo"][0]["MacroInfo"]);
}

TEST_F(MacroPageTest, RecordingFillsTheRowsAndStopsAtTheLimit) {
  EXPECT_FALSE(page.StartRecording());
  EXPECT_EQ(host.shown.back(), "SelMacro");
  OpenMacroWithThreeRows();
  ASSERT_TRUE(page.StartRecording());
  // Starting a recording clears the macro's three rows.
  EXPECT_TRUE(page.rows().empty());
  EXPECT_EQ(page.RecordKey(0x1E, true, 1000), RecordOutcome::kRecorded);
  // A new row gets a delay of 20 until the next key arrives.
  EXPECT_EQ(page.rows().back().delay, 20);
  // A second press of a key that is already down counts as auto-repeat and adds no row.
  EXPECT_EQ(page.RecordKey(0x1E, true, 1010), RecordOutcome::kIgnored);  // auto-repeat
  EXPECT_EQ(page.RecordKey(0x1E, false, 1130), RecordOutcome::kRecorded);
  ASSERT_EQ(page.rows().size(), 2u);
  // The release at 1130 gives the press row the gap 1130 - 1000 = 130.
  EXPECT_EQ(page.rows()[0].delay, 130);  // the previous row gets the measured gap
  EXPECT_EQ(page.rows()[1].delay, 20);
  ASSERT_TRUE(page.StopRecording(1));
  EXPECT_EQ(RowTexts(), (std::vector<std::string>{"A", "A"}));

  // An empty recording keeps what the macro had.
  ASSERT_TRUE(page.StartRecording());
  // Stopping a recording with no keys keeps the rows the macro had.
  ASSERT_TRUE(page.StopRecording(1));
  EXPECT_EQ(RowTexts(), (std::vector<std::string>{"A", "A"}));

  ASSERT_TRUE(page.StartRecording());
  uint32_t t = 0;
  for (int i = 0; i < kMaxRecorded / 2; ++i) {
    // Press and release alternate every 7 ms, so no key counts as a repeat, and the pairs fill
    // exactly the recording limit.
    page.RecordKey(0x30, true, t += 7);
    page.RecordKey(0x30, false, t += 7);
  }
  // The next key is refused with kFull, which also stops the recording, shows "RecordWarn" and
  // saves the full rows.
  EXPECT_EQ(page.RecordKey(0x1E, true, t += 7), RecordOutcome::kFull);
  EXPECT_FALSE(page.recording());
  EXPECT_EQ(host.shown.back(), "RecordWarn");
  EXPECT_EQ(page.rows().size(), static_cast<size_t>(kMaxRecorded));
  EXPECT_EQ(Reloaded()->groups()[0].macros[0].record.num, kMaxRecorded);
}

}  // namespace
}  // namespace pelmora::macro::test
