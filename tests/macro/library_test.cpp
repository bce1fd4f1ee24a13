/*
 * Tests MacroLibrary, MacroList and their helpers: unique names, guid format, group and macro
 * edits, load outcomes, keeping unreadable files aside, reset with backups, bind counts, rebuilt
 * text handed to another thread, and the shipped library files. The recurring checks are that the
 * file on disk equals DumpDocument of the in-memory document after each edit, that a Reloaded
 * library sees the same groups, and that an edit whose save fails leaves both memory and file
 * unchanged. Tests also pin the edge rules of positions: -1 means in front, and a position past
 * the end appends.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>

#include "library_fixture.h"
#include "macro/guid.h"
#include "macro/macro_list.h"
#include "macro/text.h"
#include "macro/unique_name.h"

namespace pelmora::macro::test {
namespace {

namespace fs = std::filesystem;

// The candidate is used if free, otherwise the candidate plus the smallest free non-negative
// number; only candidate-plus-digits names take a number, so "New Groupx1" takes none, a duplicate
// counts once and an overlong number takes no small one.
TEST(UniqueName, Cases) {
  struct Case {
    std::vector<std::u16string> existing;
    std::u16string expected;
  } cases[] = {
      {{}, u"New Group"},
      {{u"Other"}, u"New Group"},
      {{u"New Group"}, u"New Group0"},
      {{u"New Group", u"New Group0"}, u"New Group1"},
      {{u"New Group", u"New Group1"}, u"New Group0"},
      {{u"New Group12"}, u"New Group"},                 // the candidate itself is still free
      {{u"New Group", u"New Group12"}, u"New Group0"},  // 12 is only number 12
      {{u"New Group", u"New Group0", u"New Group0"}, u"New Group1"},
      {{u"New Group", u"New Groupx1"}, u"New Group0"},
      {{u"New Group", u"New Group0", u"New Group99999999999999999999"}, u"New Group1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UniqueName(u"New Group", c.existing), c.expected) << Utf16ToUtf8(c.expected);
  }
}

TEST(Guid, FormatAndVersion) {
  // Uppercase hex, version nibble 4 and variant 8, 9, A or B.
  std::regex shape("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
  std::string a = NewGuid(), b = NewGuid();
  EXPECT_TRUE(std::regex_match(a, shape)) << a;
  EXPECT_NE(a, b);
  // The 16 bytes are written in order, grouped 4-2-2-2-6.
  EXPECT_EQ(FormatGuid({0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0x4D, 0xEF, 0x80, 1, 2, 3, 4, 5, 6, 0xFF}),
            "12345678-9ABC-4DEF-8001-0203040506FF");
}

TEST_F(LibraryTest, GroupNamesFollowTheUniqueRuleAcrossAddAndDelete) {
  // Position p inserts at p + 1, -1 at the front; after group 1 is deleted its name "New Group0"
  // is free again and reused.
  EXPECT_EQ(lib.Load(), LoadStatus::kMissing);
  ASSERT_EQ(lib.AddGroup(u"New Group", -1), 0);
  ASSERT_EQ(lib.AddGroup(u"New Group", 0), 1);
  ASSERT_EQ(lib.AddGroup(u"New Group", 1), 2);
  EXPECT_EQ(lib.groups()[1].name, u"New Group0");
  EXPECT_EQ(lib.groups()[2].name, u"New Group1");
  ASSERT_TRUE(lib.DeleteGroup(1));
  ASSERT_EQ(lib.AddGroup(u"New Group", 5), 2);  // past the end: appended
  EXPECT_EQ(lib.groups()[2].name, u"New Group0");

  // A new group has no "MacroInfo" until its first macro.
  Json file = FileJson();
  ASSERT_EQ(file["MacroGrpInfo"].size(), 3u);
  EXPECT_FALSE(file["MacroGrpInfo"][0].contains("MacroInfo"));
  EXPECT_EQ(file["MacroGrpInfo"][2]["GrpGuid"], lib.groups()[2].guid);
}

TEST_F(LibraryTest, FileLayoutIsIndentFourSortedKeysAndCodeUnitNames) {
  lib.Load();
  lib.AddGroup(u"G", -1);
  lib.AddMacro(0, -1, u"M");
  std::string text = FileText(paths.library);
  // Re-dumping the parsed text gives identical bytes.
  EXPECT_EQ(text, DumpDocument(Json::parse(text)));  // same bytes when re-dumped: sorted, indent 4
  EXPECT_NE(text.find("\n    \"MacroGrpInfo\": [\n        {\n            \"GrpGuid\""), std::string::npos);
  // Names are stored as arrays of UTF-16 code units: 'G' is 71.
  EXPECT_NE(text.find("\"GrpName\": [\n                71\n            ]"), std::string::npos);
  Json macro = Json::parse(text)["MacroGrpInfo"][0]["MacroInfo"][0];
  EXPECT_EQ(macro["BindKeys"], 0);
  // Every new macro has 275 slots in each array and 14 members in macData.
  for (const char* key : {"macSta", "macVal", "extVal", "macDly"})
    EXPECT_EQ(macro["macData"][key].size(), 275u);
  EXPECT_EQ(macro["macData"].size(), 14u);
  EXPECT_FALSE(macro.contains("BindKeysInfo"));
}

TEST_F(LibraryTest, RoundTripKeepsEveryFieldAndNonAsciiNames) {
  lib.Load();
  std::u16string groupName = u"Gr\u00FCppe \u5B8F \U0001F600";
  std::u16string macroName = u"\u041C\u0430\u043A\u0440\u043E";
  groupName += char16_t(0xD800);  // a lone surrogate survives as a code unit
  ASSERT_EQ(lib.AddGroup(groupName, -1), 0);
  ASSERT_EQ(lib.AddMacro(0, -1, macroName), 0);
  ASSERT_TRUE(lib.OpenMacro(0, 0));
  MacroRecord& r = lib.working();
  r.rptType = kClickUntilRelease;
  r.macRpt = 65535;
  r.YStepEn = 1;
  r.YStep = 200;
  // Fills all kMaxEvents slots with varied values; Recount then brings the derived counters in
  // line before the comparison.
  for (int i = 0; i < kMaxEvents; ++i) {
    r.SetEvent(i, MacroEvent{uint8_t(i % 7), uint8_t(4 + i % 200), uint16_t(i * 200), uint16_t(65535 - i),
                             uint16_t(i * 37)});
  }
  r.num = kMaxEvents;
  r.Recount();
  ASSERT_TRUE(lib.StoreWorkingRecord(0, 0));
  ASSERT_TRUE(lib.AdjustBindCount(lib.groups()[0].guid, lib.groups()[0].macros[0].guid, 3));
  ASSERT_TRUE(lib.AddUsage(lib.groups()[0].guid, lib.groups()[0].macros[0].guid, u"M\u00E4us",
                           "MouseProfile1", "Taste \u00DC"));
  ASSERT_TRUE(lib.RebuildDocument());

  auto other = Reloaded();
  ASSERT_EQ(other->groups().size(), 1u);
  EXPECT_EQ(other->groups(), lib.groups());
  EXPECT_EQ(other->groups()[0].name, groupName);
  EXPECT_EQ(other->groups()[0].macros[0].record, r);
  EXPECT_EQ(other->groups()[0].macros[0].bindKeys, 3u);
  // Saving the reloaded library gives the same bytes.
  std::string before = FileText(paths.library);
  // Saving an unchanged reloaded library writes the same bytes back.
  ASSERT_TRUE(other->Save());
  EXPECT_EQ(FileText(paths.library), before);
}

TEST_F(LibraryTest, LoadCases) {
  const std::string validGroup = R"({"GrpName":[65],"GrpGuid":"G1"})";
  std::string goodMacro = DumpDocument(MacroToJson(MacroEntry{"M1", u"m", {}, 0, {}}));
  Json shortSta = MacroToJson(MacroEntry{"M2", u"s", {}, 0, {}});
  // Erasing index 274 leaves 274 values, one short of the 275 a macro needs, so loading fails at
  // that group.
  shortSta["macData"]["macSta"].erase(274);
  struct Case {
    const char* name;
    std::string text;
    LoadStatus status;
    size_t groups;
  } cases[] = {
      {"group without MacroInfo", R"({"MacroGrpInfo":[)" + validGroup + "]}", LoadStatus::kLoaded, 1},
      {"empty object", "{}", LoadStatus::kLoaded, 0},
      {"names as floats and booleans", R"({"MacroGrpInfo":[{"GrpName":[65.9,true,-1],"GrpGuid":"G"}]})",
       LoadStatus::kLoaded, 1},
      {"not JSON", "{\"MacroGrpInfo\": [", LoadStatus::kFailed, 0},
      {"root is an array", "[1,2]", LoadStatus::kFailed, 0},
      {"string in a name stops at that group",
       R"({"MacroGrpInfo":[)" + validGroup + R"(,{"GrpName":["x"],"GrpGuid":"G2"},)" + validGroup + "]}",
       LoadStatus::kFailed, 1},
      {"macSta of 274 values",
       R"({"MacroGrpInfo":[)" + validGroup + R"(,{"GrpName":[66],"GrpGuid":"G3","MacroInfo":[)" +
           shortSta.dump() + "]}]}",
       LoadStatus::kFailed, 1},
      {"good macro", R"({"MacroGrpInfo":[{"GrpName":[66],"GrpGuid":"G3","MacroInfo":[)" + goodMacro + "]}]}",
       LoadStatus::kLoaded, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteLibraryFile(c.text);
    MacroLibrary l(paths);
    EXPECT_EQ(l.Load(), c.status);
    EXPECT_EQ(l.groups().size(), c.groups);
  }
  WriteLibraryFile(R"({"MacroGrpInfo":[{"GrpName":[65.9,true,-1],"GrpGuid":"G"}]})");
  MacroLibrary l(paths);
  l.Load();
  // 65.9 truncates to 'A', true becomes 1, and -1 wraps to 0xFFFF.
  EXPECT_EQ(l.groups()[0].name, (std::u16string{u'A', 1, 0xFFFF}));
}

TEST_F(LibraryTest, UnreadableFileIsKeptBeforeTheFirstRewrite) {
  const std::string broken = R"({"MacroGrpInfo":[{"GrpName":[65],"GrpGuid":"G1"},{"GrpName":"bad"}]})";
  WriteLibraryFile(broken);
  // The readable group is kept, but the file is not rewritten by loading.
  EXPECT_EQ(lib.Load(), LoadStatus::kFailed);
  ASSERT_EQ(lib.groups().size(), 1u);
  EXPECT_EQ(FileText(paths.library), broken);  // loading alone rewrites nothing

  // The first save moves the unreadable file aside as macroConfig.json.corrupt-… before writing.
  ASSERT_EQ(lib.AddGroup(u"New", 0), 1);
  std::vector<fs::path> kept;
  for (const auto& e : fs::directory_iterator(fs::path(paths.library).parent_path())) {
    if (e.path().filename().string().starts_with("macroConfig.json.corrupt-")) kept.push_back(e.path());
  }
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(FileText(kept[0].string()), broken);
  // The new file is whole: the readable group plus the new one.
  auto other = Reloaded();
  ASSERT_EQ(other->groups().size(), 2u);
  EXPECT_EQ(other->groups()[0].guid, "G1");

  // Later rewrites keep no further copies.
  lib.AddGroup(u"More", 0);
  int copies = 0;
  for (const auto& e : fs::directory_iterator(fs::path(paths.library).parent_path())) {
    copies += e.path().filename().string().starts_with("macroConfig.json.corrupt-");
  }
  EXPECT_EQ(copies, 1);
}

TEST_F(LibraryTest, FileWhoseReadFailsIsNeitherCopiedEmptyNorReset) {
  // /proc/self/mem opens but fails every read at offset 0 (EIO).
  WriteText(paths.reset, R"({"MacroGrpInfo":[{"GrpName":[70],"GrpGuid":"F"}]})");
  // A symlink to a file that opens but cannot be read; ResetLibrary fails because no backup of it
  // can be made.
  fs::create_symlink("/proc/self/mem", paths.library);
  EXPECT_EQ(lib.Load(), LoadStatus::kFailed);
  EXPECT_FALSE(lib.ResetLibrary());  // no backup can be made of it
  EXPECT_TRUE(fs::is_symlink(paths.library));
  EXPECT_FALSE(fs::exists(paths.backup));

  lib.Load();
  ASSERT_EQ(lib.AddGroup(u"New", -1), 0);
  // The unreadable file itself is kept aside, not an empty copy of it.
  std::vector<fs::path> kept;
  for (const auto& e : fs::directory_iterator(fs::path(paths.library).parent_path())) {
    if (e.path().filename().string().starts_with("macroConfig.json.corrupt-")) kept.push_back(e.path());
  }
  ASSERT_EQ(kept.size(), 1u);
  // What is kept aside is the symlink itself, not an empty copy.
  EXPECT_TRUE(fs::is_symlink(kept[0]));
  EXPECT_EQ(Reloaded()->groups().size(), 1u);
}

TEST_F(LibraryTest, EveryRewriteIsTheWholeDocumentInItsLayout) {
  // Members the library does not model are written back in their place.
  WriteLibraryFile(
      R"({"Zeta":{"a":[1,{"b":"x"}]},"MacroGrpInfo":[{"GrpName":[65],"GrpGuid":"G1","Note":"n \u00e9",)"
      R"("MacroInfo":[]},{"GrpName":[],"GrpGuid":"G2"}],"Alpha":[]})");
  ASSERT_EQ(lib.Load(), LoadStatus::kLoaded);
  // After each step the file must be exactly the dump of the in-memory document.
  auto same = [&] { EXPECT_EQ(FileText(paths.library), DumpDocument(lib.document())); };
  lib.AddMacro(0, -1, u"a");
  same();
  lib.AddMacro(0, 0, u"b");
  lib.AddMacro(1, 0, u"c");
  same();
  lib.OpenMacro(0, 1);
  lib.InsertEvent(0, 1, 0, MacroEvent{1, 4, 0, 0, 5});
  same();
  lib.AddGroup(u"x", -1);
  lib.AdjustBindCount("G1", lib.groups()[1].macros[0].guid, 4);
  lib.SetCycle(1, 0, 1, 1);
  same();
  lib.DeleteMacro(1, 1);
  lib.DeleteGroup(0);
  lib.RenameGroup(0, u"\u00FC");
  same();
  EXPECT_EQ(lib.document()["Zeta"]["a"][1]["b"], "x");
  EXPECT_EQ(lib.document()["MacroGrpInfo"][0]["Note"], "n \u00e9");
  EXPECT_EQ(lib.groups()[0].macros[0].bindKeys, 4u);
  EXPECT_EQ(Reloaded()->groups(), lib.groups());
}

TEST_F(LibraryTest, MacrosAddRenameDeleteAndCycle) {
  lib.Load();
  lib.AddGroup(u"G", -1);
  EXPECT_EQ(lib.AddMacro(0, -1, u"New Macro"), 0);
  EXPECT_EQ(lib.AddMacro(0, 0, u"New Macro"), 1);
  EXPECT_EQ(lib.AddMacro(0, -1, u"New Macro"), 0);  // before the others
  // The third macro, added in front, becomes index 0 as "New Macro1"; the first stays "New Macro"
  // and moves to index 1.
  EXPECT_EQ(lib.groups()[0].macros[0].name, u"New Macro1");
  EXPECT_EQ(lib.groups()[0].macros[2].name, u"New Macro0");

  ASSERT_TRUE(lib.OpenMacro(0, 1));
  ASSERT_TRUE(lib.RenameMacro(0, 1, u"Renamed"));
  // Renaming the open macro also updates the working name.
  EXPECT_EQ(lib.workingName(), u"Renamed");
  ASSERT_TRUE(lib.SetCycle(0, 1, kCycleUntilRelease, 7));
  EXPECT_EQ(lib.working().rptType, kCycleUntilRelease);
  Json m = FileJson()["MacroGrpInfo"][0]["MacroInfo"][1];
  EXPECT_EQ(NameFromJson(m["MacroName"]), u"Renamed");
  // kCycleUntilRelease is stored as rptType 2 and the count as macRpt.
  EXPECT_EQ(m["macData"]["rptType"], 2);
  EXPECT_EQ(m["macData"]["macRpt"], 7);

  ASSERT_TRUE(lib.DeleteMacro(0, 1));
  EXPECT_EQ(FileJson()["MacroGrpInfo"][0]["MacroInfo"].size(), 2u);
  EXPECT_EQ(Reloaded()->groups(), lib.groups());

  // An empty group refuses with a message and changes nothing.
  lib.AddGroup(u"Empty", 0);
  std::vector<MessageBoxRequest> shown;
  lib.SetMessageBox([&](const MessageBoxRequest& r) { shown.push_back(r); });
  // An empty group refuses with a single box whose text and title are fixed.
  EXPECT_FALSE(lib.DeleteMacro(1, 0));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "DeleteMacro  !");
  EXPECT_EQ(shown[0].title, "\u63D0\u793A\u6846");
}

TEST_F(LibraryTest, TheOpenMacroNeverLandsOnAnotherMacro) {
  lib.Load();
  lib.AddGroup(u"G", -1);
  lib.AddMacro(0, -1, u"A");
  lib.AddMacro(0, 0, u"B");
  ASSERT_TRUE(lib.OpenMacro(0, 0));
  ASSERT_EQ(lib.InsertEvent(0, 0, 0, Key(4, kStatePress)), EditResult::kDone);
  const MacroRecord b = lib.groups()[0].macros[1].record;

  // The cycle of another macro is that macro's alone.
  ASSERT_TRUE(lib.SetCycle(0, 1, kCycleUntilRelease, 7));
  // Only macro B's cycle changed; the open macro A keeps kCycleTimes.
  EXPECT_EQ(lib.working().rptType, kCycleTimes);
  EXPECT_EQ(lib.groups()[0].macros[1].record.rptType, kCycleUntilRelease);

  // After A is deleted, B sits where A was: edits of the open (deleted)
  // macro must not be written over it.
  ASSERT_TRUE(lib.DeleteMacro(0, 0));
  MacroRecord expected = b;
  expected.rptType = kCycleUntilRelease;
  expected.macRpt = 7;
  // With the open macro deleted, edits at index 0 are refused as kBadIndex rather than applied to
  // B.
  EXPECT_EQ(lib.InsertEvent(0, 0, 0, Key(5, kStatePress)), EditResult::kBadIndex);
  EXPECT_EQ(lib.DeleteEvent(0, 0, 0), EditResult::kBadIndex);
  EXPECT_FALSE(lib.StoreWorkingRecord(0, 0));
  EXPECT_EQ(lib.groups()[0].macros[0].record, expected);
  EXPECT_EQ(Reloaded()->groups()[0].macros[0].record, expected);
}

TEST_F(LibraryTest, AnAdditionThatCannotBeStoredIsUndone) {
  lib.Load();
  ASSERT_EQ(lib.AddGroup(u"G", -1), 0);
  ASSERT_EQ(lib.AddMacro(0, -1, u"M"), 0);
  ASSERT_EQ(lib.AddGroup(u"Empty", 0), 1);
  const fs::path folder = fs::path(paths.library).parent_path();
  // A file replaces the library folder, so every save fails until it is removed.
  fs::remove_all(folder);
  WriteText(folder.string(), "a file where the library folder should be");
  const Json before = lib.document();
  const auto groups = lib.groups();

  // Each addition returns -1 and is rolled back in both groups and document.
  EXPECT_EQ(lib.AddGroup(u"G", 0), -1);
  EXPECT_EQ(lib.AddMacro(0, 0, u"M"), -1);
  EXPECT_EQ(lib.AddMacro(1, -1, u"First"), -1);  // would create the group's "MacroInfo"
  EXPECT_EQ(lib.groups(), groups);
  EXPECT_EQ(lib.document(), before);

  // Once the folder can be written again, the file holds what the library shows.
  fs::remove(folder);
  fs::create_directories(folder);
  // Save then writes the document as it stood before the failures.
  ASSERT_TRUE(lib.Save());
  EXPECT_EQ(FileJson(), before);
  EXPECT_EQ(lib.AddMacro(1, -1, u"First"), 0);
  EXPECT_EQ(Reloaded()->groups(), lib.groups());
}

TEST_F(LibraryTest, InsertAndDeleteKeepCountersAndLimits) {
  lib.Load();
  lib.AddGroup(u"G", -1);
  lib.AddMacro(0, -1, u"M");
  ASSERT_TRUE(lib.OpenMacro(0, 0));
  std::vector<MessageBoxRequest> shown;
  lib.SetMessageBox([&](const MessageBoxRequest& r) { shown.push_back(r); });

  // 50 XY moves fit, the 51st is refused with the XY text; delays still fit.
  for (int i = 0; i < kMaxXYMoves; ++i) {
    ASSERT_EQ(lib.InsertEvent(0, 0, i, MacroEvent{4, kCodeXY, 0, 0, 10}, "[\u2190]:12,[\u2191]:345"),
              EditResult::kDone);
  }
  EXPECT_EQ(lib.working().numXY, 50);
  EXPECT_EQ(lib.working().extVal[0], (std::array<uint16_t, 2>{12, 345}));
  EXPECT_EQ(lib.InsertEvent(0, 0, 0, MacroEvent{4, kCodeXY, 0, 0, 10}, "[\u2190]:1,[\u2191]:1"),
            EditResult::kTooManyXY);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, lib.texts().xyWarn);
  // Delays fill slots 50 up to kMaxEvents without touching numXY.
  for (int i = 50; i < kMaxEvents; ++i) {
    ASSERT_EQ(lib.InsertEvent(0, 0, i, MacroEvent{0, kCodeDelay, 9, 9, 10}), EditResult::kDone);
  }
  EXPECT_EQ(lib.working().num, kMaxEvents);
  EXPECT_EQ(lib.working().numXY, 50);
  EXPECT_EQ(lib.working().extVal[60], (std::array<uint16_t, 2>{0, 0}));  // delays carry no extra values
  MacroRecord full = lib.working();
  // A full macro refuses with the exceed box and leaves both memory and file unchanged.
  EXPECT_EQ(lib.InsertEvent(0, 0, 0, Key(4, kStatePress)), EditResult::kFull);
  EXPECT_EQ(shown.back().text, lib.texts().exceed);
  EXPECT_EQ(lib.working(), full);
  EXPECT_EQ(Reloaded()->groups()[0].macros[0].record, full);

  // Slot 0 held an XY move, so num drops to 274 and numXY to 49.
  ASSERT_EQ(lib.DeleteEvent(0, 0, 0), EditResult::kDone);
  EXPECT_EQ(lib.working().numXY, 49);
  EXPECT_EQ(lib.working().num, 274);
  EXPECT_EQ(Reloaded()->groups()[0].macros[0].record.numXY, 49);

  // Editing an event into another kind moves the counters with it.
  ASSERT_EQ(lib.ReplaceEvent(0, 0, 0, Key(4, kStatePress)), EditResult::kDone);
  EXPECT_EQ(lib.working().numXY, 48);
  ASSERT_EQ(lib.ReplaceEvent(0, 0, 0, MacroEvent{3, kCodeXY, 0, 0, 5}, "[\u2190]:7,[\u2193]:8"),
            EditResult::kDone);
  EXPECT_EQ(lib.working().numXY, 49);
}

TEST_F(LibraryTest, ResetWithAndWithoutFactoryCopy) {
  lib.Load();
  lib.AddGroup(u"Mine", -1);
  std::string mine = FileText(paths.library);

  // Without the factory copy: backup of the document, then empty.
  ASSERT_TRUE(lib.ResetLibrary());
  EXPECT_EQ(FileText(paths.backup), mine);
  EXPECT_TRUE(lib.groups().empty());
  EXPECT_FALSE(FileJson().contains("MacroGrpInfo"));

  // With it: the library file is backed up and replaced.
  lib.AddGroup(u"Again", -1);
  std::string again = FileText(paths.library);
  const std::string factory = R"({"MacroGrpInfo":[{"GrpName":[70],"GrpGuid":"F"}]})";
  ASSERT_TRUE(platform::WriteFileAtomic(paths.reset, factory));
  ASSERT_TRUE(lib.ResetLibrary());
  EXPECT_EQ(FileText(paths.backup), again);
  EXPECT_EQ(FileText(paths.library), factory);
  ASSERT_EQ(lib.groups().size(), 1u);
  EXPECT_EQ(lib.groups()[0].guid, "F");

  // Each reset also left a copy of its own: both libraries the user had
  // survive, although the second reset overwrote ".bak".
  std::vector<std::string> kept;
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(paths.backup).parent_path()))
    if (e.path().string().rfind(paths.backup + "-", 0) == 0) kept.push_back(FileText(e.path().string()));
  std::sort(kept.begin(), kept.end());
  std::vector<std::string> expected{mine, again};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(kept, expected);
}

TEST_F(LibraryTest, BindCountsNeverGoBelowZeroAndRecordsAreFoundByGuid) {
  lib.Load();
  lib.AddGroup(u"G", -1);
  lib.AddMacro(0, -1, u"M");
  const std::string g = lib.groups()[0].guid, m = lib.groups()[0].macros[0].guid;
  // +1, -1, -1 leaves 0: the count stops at zero rather than going negative.
  EXPECT_TRUE(lib.AdjustBindCount(g, m, +1));
  EXPECT_TRUE(lib.AdjustBindCount(g, m, -1));
  EXPECT_TRUE(lib.AdjustBindCount(g, m, -1));
  EXPECT_EQ(lib.groups()[0].macros[0].bindKeys, 0u);
  // An unknown macro guid is refused, and an empty group guid finds no record.
  EXPECT_FALSE(lib.AdjustBindCount(g, "nope", 1));
  EXPECT_TRUE(lib.FindRecord(g, m).has_value());
  EXPECT_FALSE(lib.FindRecord("", m).has_value());
}

// The mouse page's rebuild hands its text to another thread: the text is
// the list as it was when asked, and the library's own later saves and
// exports still follow the list.
TEST_F(LibraryTest, RebuiltTextIsTheListWhenAskedAndLaterSavesFollowTheList) {
  lib.Load();
  lib.AddGroup(u"G", -1);
  lib.AddMacro(0, -1, u"M");
  const std::string g = lib.groups()[0].guid, m = lib.groups()[0].macros[0].guid;
  ASSERT_TRUE(lib.AddUsage(g, m, u"Mouse", "MouseProfile1", "Wheel"));
  // The returned callable holds the list as it is now; it can be run later, even on another
  // thread.
  auto make = lib.RebuildText();
  ASSERT_TRUE(make.has_value());

  // The usage changes before the callable runs, yet its text still shows MouseProfile1.
  lib.ClearUsage(u"Mouse");
  ASSERT_TRUE(lib.AddUsage(g, m, u"Mouse", "MouseProfile2", "Side"));
  const std::string text = (*make)();
  EXPECT_EQ(text, DumpDocument(Json::parse(text)));
  const Json made = Json::parse(text)["MacroGrpInfo"][0]["MacroInfo"][0];
  EXPECT_EQ(made["BindKeysInfo"][0]["BindKeysData"][0]["Config"], "MouseProfile1");

  // Before the next save the document is behind: an export already sees the
  // list, and an edit saves the list with the edit.
  EXPECT_EQ(lib.GroupObject(0)->at("MacroInfo")[0]["BindKeysInfo"][0]["BindKeysData"][0]["Config"],
            "MouseProfile2");
  // The rename's save writes the current list along with the new name.
  ASSERT_TRUE(lib.RenameMacro(0, 0, u"N"));
  const Json saved = FileJson()["MacroGrpInfo"][0]["MacroInfo"][0];
  EXPECT_EQ(saved["MacroName"], NameToJson(u"N"));
  EXPECT_EQ(saved["BindKeysInfo"][0]["BindKeysData"][0]["Config"], "MouseProfile2");
}

TEST_F(LibraryTest, ShippedLibrariesLoad) {
  for (const char* file :
       {"/res/MacroDock/MacroData/macroConfig.json", "/res/MacroDock/MacroDataReset/macroReset.json"}) {
    std::string text;
    // Each shipped file must load, hold at least two groups, and have every record's counters
    // already equal to what Recount gives, with at least one event.
    ASSERT_TRUE(platform::ReadFile(std::string(PELMORA_SOURCE_DIR) + file, text)) << file;
    WriteLibraryFile(text);
    MacroLibrary l(paths);
    EXPECT_EQ(l.Load(), LoadStatus::kLoaded) << file;
    EXPECT_GE(l.groups().size(), 2u);
    for (const MacroGroup& grp : l.groups()) {
      for (const MacroEntry& e : grp.macros) {
        MacroRecord counted = e.record;
        counted.Recount();
        EXPECT_EQ(counted, e.record) << Utf16ToUtf8(e.name);
        EXPECT_GT(e.record.num, 0);
      }
    }
  }
}

}  // namespace
}  // namespace pelmora::macro::test

namespace pelmora::macro::test {
namespace {

TEST_F(LibraryTest, MacroListsRoundTripAndKeepAnUnreadableFile) {
  const std::string path = dir / "PUBG.json";
  MacroList list(path);
  // A missing file is kMissing, and the list starts empty.
  EXPECT_EQ(list.Load(), LoadStatus::kMissing);
  MacroEntry gun{"GUN-1", u"\u6B65\u67AA", {}, 0, {}};
  // The event goes to slot 1 with num 2, leaving slot 0 at its default.
  gun.record.SetEvent(1, MacroEvent{4, kCodeXY, 0, 12, 90});
  gun.record.num = 2;
  gun.record.Recount();
  list.entries().push_back(gun);
  ASSERT_TRUE(list.Save());
  MacroList again(path);
  ASSERT_EQ(again.Load(), LoadStatus::kLoaded);
  EXPECT_EQ(again.entries(), list.entries());
  EXPECT_EQ(again.Find("GUN-1"), 0);

  // The second entry has a numeric MacroGuid, so loading fails but keeps the first entry.
  WriteText(path, R"({"MacroInfo":[)" + MacroToJson(gun).dump() + R"(,{"MacroGuid":7}]})");
  MacroList broken(path);
  EXPECT_EQ(broken.Load(), LoadStatus::kFailed);
  EXPECT_EQ(broken.entries().size(), 1u);
  // The first save after a failed load keeps exactly one corrupt copy of the file.
  ASSERT_TRUE(broken.Save());
  int kept = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    kept += e.path().filename().string().starts_with("PUBG.json.corrupt-");
  }
  EXPECT_EQ(kept, 1);
}

}  // namespace
}  // namespace pelmora::macro::test
