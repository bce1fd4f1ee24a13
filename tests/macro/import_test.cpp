/*
 * Tests how groups get into the library: group JSON exported earlier, the same file encrypted by
 * the openssl command line, and old .dat files. ImportTest's SetUp builds one group of three
 * macros, each with 41 events including one XY move, gives the middle macro a bind count and a
 * usage, and exports the group to group.Macro.Config, which most tests then read, edit or encrypt.
 * Every failure path is checked for its status, for the single message box or console line it
 * produces, and for leaving the library file's bytes unchanged. DatValue and Name build .dat
 * record values byte by byte, so DecodeDatValue and DecodeDat can be checked against fields placed
 * at known offsets.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "library_fixture.h"
#include "macro/dat_file.h"
#include "macro/decrypt_file.h"
#include "macro/group_import.h"
#include "macro/text.h"
#include "openssl_enc.h"

namespace pelmora::macro::test {
namespace {

// Records every message box the library asks for in shown, so tests can count and inspect them
// without a dialog appearing.
class ImportTest : public LibraryTest {
 protected:
  void SetUp() override {
    lib.Load();
    // The hook has to be in place before any import, or failure boxes would not be seen.
    lib.SetMessageBox([this](const MessageBoxRequest& r) { shown.push_back(r); });
    // A name mixing Latin and CJK code units, so round trips through the exported number arrays
    // are exercised beyond ASCII.
    ASSERT_EQ(lib.AddGroup(u"Source \u00E9\u5B8F", -1), 0);
    for (int m = 0; m < 3; ++m) {
      // Position m - 1 puts each new macro right after the previous one, so the macros land at
      // indices 0, 1, 2 (position -1 places the first at the front), with names ending in a, b and
      // c.
      ASSERT_EQ(lib.AddMacro(0, m - 1, u"M\u00FC" + std::u16string(1, char16_t(u'a' + m))), m);
      ASSERT_TRUE(lib.OpenMacro(0, m));
      MacroRecord& r = lib.working();
      for (int i = 0; i < 40; ++i) {
        // Forty events that alternate state 1 and 2, with usages 4 + i and delays 10 + i, so every
        // slot differs.
        InsertEventAt(r, i, MacroEvent{uint8_t(1 + i % 2), uint8_t(4 + i), 0, 0, uint16_t(10 + i)});
      }
      // Inserted at slot 0 after the key events, the XY move shifts them up, giving each macro 41
      // events with one XY move whose extra values are 300 and 40.
      InsertEventAt(r, 0, MacroEvent{5, kCodeXY, 300, 40, 3});
      // OpenMacro edits only the working copy; this writes it back into macro m.
      ASSERT_TRUE(lib.StoreWorkingRecord(0, m));
    }
    const MacroGroup& g = lib.groups()[0];
    // The bind count of 2 and the usage entry exist so the export can be shown to drop both.
    lib.AdjustBindCount(g.guid, g.macros[1].guid, 2);
    lib.AddUsage(g.guid, g.macros[1].guid, u"Mouse", "MouseProfile1", "Left");
    ASSERT_TRUE(lib.RebuildDocument());
    ASSERT_TRUE(ExportGroup(lib, 0, dir / "group.Macro.Config"));
  }

  // Encrypts the exported group with the openssl helper; an empty ivHex lets the IV be derived
  // from the password. An empty result marks the case as failed but is still returned.
  std::string Encrypt(const std::string& password, const std::string& ivHex = {}) {
    std::string bytes = OpensslEncrypt(dir.path(), dir / "group.Macro.Config", password, ivHex);
    EXPECT_FALSE(bytes.empty());
    return bytes;
  }

  // Every box the library raised since SetUp, or since a test last cleared the list.
  std::vector<MessageBoxRequest> shown;
};

TEST_F(ImportTest, ExportedGroupRoundTripsWithNewGuidAndUniqueName) {
  Json exported = Json::parse(FileText(dir / "group.Macro.Config"));
  // Although macro 1 had a bind count of 2 and a usage, the export writes BindKeys 0 and leaves
  // out BindKeysInfo for every macro.
  for (const Json& m : exported["MacroInfo"]) {
    EXPECT_EQ(m["BindKeys"], 0);
    EXPECT_FALSE(m.contains("BindKeysInfo"));
  }
  ImportResult first = ImportGroup(lib, 1, dir / "group.Macro.Config", ImportForm::kGroupJson);
  // Both imports go to index 1, so the second pushes the first to index 2: groups[2] is the first
  // import with suffix 0 and groups[1] the second with suffix 1, while the source stays at 0.
  ImportResult second = ImportGroup(lib, 1, dir / "group.Macro.Config", ImportForm::kGroupJson);
  ASSERT_TRUE(first.ok());
  ASSERT_TRUE(second.ok());
  // Checks go through a freshly loaded library, so they cover what was written to disk and not
  // only memory.
  auto reloaded = Reloaded();
  const auto& groups = reloaded->groups();
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[2].name, u"Source \u00E9\u5B8F0");
  EXPECT_EQ(groups[1].name, u"Source \u00E9\u5B8F1");
  EXPECT_NE(groups[1].guid, groups[0].guid);
  EXPECT_NE(groups[1].guid, groups[2].guid);
  for (size_t m = 0; m < 3; ++m) {
    const MacroEntry& orig = groups[0].macros[m];
    for (int g : {1, 2}) {
      const MacroEntry& copy = groups[g].macros[m];
      // Only the group guid is renewed; macro guids are copied as they stand.
      EXPECT_EQ(copy.guid, orig.guid);
      EXPECT_EQ(copy.name, orig.name);
      EXPECT_EQ(copy.record, orig.record);
      EXPECT_EQ(copy.bindKeys, 0u);
      EXPECT_TRUE(copy.usage.empty());
    }
  }
  EXPECT_TRUE(shown.empty());
}

TEST_F(ImportTest, EncryptedFilesMadeByOpensslImport) {
  struct Case {
    const char* name;
    std::string password;
    std::string iv;
  } cases[] = {
      {"derived IV", "secret", ""},
      {"IV of its own", "secret", "00112233445566778899AABBCCDDEEFF"},
      {"non-ASCII password", "p\u00E4ssw\u00F6rd \u5BC6", ""},
      {"password with blanks", " two words ", ""},
  };
  // Each case rewrites the same file and imports at index 0, so index 0 always holds the newest
  // import and the count grows by one per case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = dir / "g.Macro.Config.Encrypt";
    WriteText(file, Encrypt(c.password, c.iv));
    std::ostringstream console;
    size_t before = lib.groups().size();
    ImportResult r = ImportEncryptedGroup(lib, 0, file, c.password, console);
    ASSERT_TRUE(r.ok()) << console.str();
    EXPECT_EQ(r.index, 0);
    EXPECT_EQ(lib.groups().size(), before + 1);
    EXPECT_EQ(lib.groups()[0].macros.size(), 3u);
    // groups().back() stays the source group, because every import is inserted in front of it.
    EXPECT_EQ(lib.groups()[0].macros[2].record, lib.groups().back().macros[2].record);
    EXPECT_EQ(console.str(), "");
  }
}

TEST_F(ImportTest, DamagedEncryptedFilesFailAtTheNamedStep) {
  std::string good = Encrypt("secret");
  // Every failing case below must leave these bytes exactly as they are.
  std::string written = FileText(paths.library);
  struct Case {
    const char* name;
    std::string bytes;
    std::string password;
  } cases[] = {
      {"wrong password", good, "Secret"},
      {"truncated mid-block", good.substr(0, good.size() - 5), "secret"},
      {"IV only", good.substr(0, 16), "secret"},
      {"fewer than 16 bytes", good.substr(0, 9), "secret"},
      {"empty file", "", "secret"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = dir / "bad.Macro.Config.Encrypt";
    WriteText(file, c.bytes);
    std::ostringstream console;
    ImportResult r = ImportEncryptedGroup(lib, 0, file, c.password, console);
    EXPECT_EQ(r.status, ImportStatus::kDecryptFailed);
    // All these decrypt failures, whatever step they stop at, print the same single console line.
    EXPECT_EQ(console.str(), "\u65E0\u6CD5\u5B8C\u6210\u89E3\u5BC6\n");
    EXPECT_EQ(FileText(paths.library), written);
  }
  std::ostringstream console;
  // A path that cannot be opened stops at kOpen, and its console line ends with that path.
  EXPECT_EQ(DecryptFile(dir / "missing", "x", console).step, DecryptStep::kOpen);
  EXPECT_EQ(console.str(),
            "\u65E0\u6CD5\u6253\u5F00\u8F93\u5165\u6587\u4EF6\uFF1A" + (dir / "missing") + "\n");
  // Decrypted but not a group: the import failure box.
  WriteText(dir / "group.Macro.Config", "[1,2,3]");
  // The export is replaced by a JSON array before encrypting, so decryption succeeds but the text
  // is no group: that path reports kInvalid and shows the import error box, not the console line.
  WriteText(dir / "notgroup", Encrypt("pw"));
  EXPECT_EQ(ImportEncryptedGroup(lib, 0, dir / "notgroup", "pw", console).status, ImportStatus::kInvalid);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, lib.texts().importErr);
  EXPECT_EQ(FileText(paths.library), written);
}

// One byte over kMaxEncryptedFileBytes is refused at the kUpdate step with its own console
// message.
TEST_F(ImportTest, OversizedEncryptedInputIsRefused) {
  std::string huge(kMaxEncryptedFileBytes + 1, 'x');
  std::ostringstream console;
  EXPECT_EQ(DecryptBytes(huge, "pw", console).step, DecryptStep::kUpdate);
  EXPECT_EQ(console.str(), "\u65E0\u6CD5\u89E3\u5BC6\u8F93\u5165\u6570\u636E\n");
}

TEST_F(ImportTest, InvalidGroupFilesShowTheFailureBoxAndChangeNothing) {
  std::string written = FileText(paths.library);
  // In turn: not JSON, an array root, no name, a name given as a string, macData holding only num,
  // and MacroInfo as an object instead of an array.
  const char* cases[] = {
      "not json",
      "[]",
      R"({"GrpGuid":"x"})",
      R"({"GrpName":"text"})",
      R"({"GrpName":[65],"MacroInfo":[{"MacroGuid":"m","MacroName":[66],"macData":{"num":1}}]})",
      R"({"GrpName":[65],"MacroInfo":{"a":1}})",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    // Cleared per case so each case must show exactly one box.
    shown.clear();
    EXPECT_EQ(ImportGroupText(lib, 0, text).status, ImportStatus::kInvalid);
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(FileText(paths.library), written);
  }
  // A .dat file read through the group filter is JSON that fails.
  WriteText(dir / "old.dat", "[Init]\nDAT_VER=3\n");
  EXPECT_EQ(ImportGroup(lib, 0, dir / "old.dat", ImportForm::kGroupJson).status, ImportStatus::kInvalid);
  // A missing file is kCannotOpen, a separate status from a file that opens but is not a group.
  EXPECT_EQ(ImportGroup(lib, 0, dir / "absent", ImportForm::kGroupJson).status, ImportStatus::kCannotOpen);
}

TEST_F(ImportTest, ImportedNamesAreLengthLimited) {
  Json group = Json::parse(FileText(dir / "group.Macro.Config"));
  // 500 units are cut to kMaxImportedNameUnits.
  group["GrpName"] = NameToJson(std::u16string(500, u'x'));
  std::u16string longName(kMaxImportedNameUnits - 1, u'y');
  // With kMaxImportedNameUnits - 1 units before it, the surrogate pair would end one unit past the
  // limit, so both halves are dropped rather than one.
  longName += u"\U0001F600";  // the pair would straddle the limit
  group["MacroInfo"][0]["MacroName"] = NameToJson(longName);
  // A name array with an embedded zero unit ends at that zero, leaving "ab".
  group["MacroInfo"][1]["MacroName"] = NameToJson(std::u16string(u"ab\0cd", 5));
  ASSERT_TRUE(ImportGroupText(lib, 0, group.dump()).ok());
  EXPECT_EQ(lib.groups()[0].name, std::u16string(kMaxImportedNameUnits, u'x'));
  EXPECT_EQ(lib.groups()[0].macros[0].name, std::u16string(kMaxImportedNameUnits - 1, u'y'));
  EXPECT_EQ(lib.groups()[0].macros[1].name, u"ab");
}

TEST_F(ImportTest, ImportedGroupsAreMadeSound) {
  Json group = Json::parse(FileText(dir / "group.Macro.Config"));
  Json& macros = group["MacroInfo"];
  // Two macros of one name, a binding from another computer, counters that
  // disagree with the events, and a macro with 51 XY moves.
  macros[1]["MacroName"] = macros[0]["MacroName"];
  // A bind count and binding data from another machine must be cleared on import.
  macros[1]["BindKeys"] = 4;
  macros[1]["BindKeysInfo"] = Json::parse(R"([{"BindDeviceName":[77],"BindKeysData":[{"Config":"P","KeyName":"K"}]}])");
  // Counters are recounted from the events: macro 0 has one XY move and no wheel events, so 0
  // becomes 1 and 9 becomes 0.
  macros[0]["macData"]["numXY"] = 0;
  macros[0]["macData"]["numWhl"] = 9;
  // Macro 2 gets the XY code in its first 51 slots; the stored numXY 1 and num 60 do not hide it,
  // since counting the events finds 51, over the limit of 50.
  for (int i = 0; i < 51; ++i) {
    macros[2]["macData"]["macVal"][i] = kCodeXY;
    macros[2]["macData"]["macSta"][i] = 3;
  }
  macros[2]["macData"]["numXY"] = 1;
  macros[2]["macData"]["num"] = 60;
  ASSERT_TRUE(ImportGroupText(lib, 1, group.dump()).ok());
  const auto reloaded = Reloaded();
  const MacroGroup& g = reloaded->groups()[1];
  ASSERT_EQ(g.macros.size(), 2u);  // the one with 51 XY moves is left out
  // The duplicate name gets the next free suffix under the unique-name rule.
  EXPECT_EQ(g.macros[1].name, g.macros[0].name + u"0");
  EXPECT_EQ(g.macros[1].bindKeys, 0u);
  EXPECT_TRUE(g.macros[1].usage.empty());
  EXPECT_EQ(g.macros[0].record.numXY, 1);
  EXPECT_EQ(g.macros[0].record.numWhl, 0);
}

// A .dat value from the bytes of an old record.
std::string DatValue(const std::vector<std::pair<int, int>>& bytes, int length = 2621) {
  // Starts with length zero bytes (2621 by default) and sets each (offset, value) pair; a later
  // pair at the same offset wins.
  std::vector<int> b(length, 0);
  for (auto [at, v] : bytes) b[at] = v;
  std::string value;
  char field[8];
  for (int v : b) {
    // Each byte becomes three zero-padded decimal digits, e.g. 65 → "065", so the value is 3 ×
    // length characters.
    std::snprintf(field, sizeof field, "%03d", v);
    value += field;
  }
  return value;
}

std::vector<std::pair<int, int>> Name(const std::u16string& name) {
  std::vector<std::pair<int, int>> bytes;
  for (size_t i = 0; i < name.size(); ++i) {
    // Each UTF-16 unit i is stored little-endian at offsets 2i and 2i + 1; U+00DF gives 0xDF then
    // 0x00.
    bytes.push_back({int(2 * i), name[i] & 0xFF});
    bytes.push_back({int(2 * i + 1), name[i] >> 8});
  }
  return bytes;
}

TEST(DatFile, DecodesTheOldRecord) {
  auto bytes = Name(u"Fire \u00DF");
  // Offsets: 60 rptType, 61–62 macRpt low byte first, 63–64 num, 65 a stored XY count, 75 YStepEn,
  // 76 YStep, 77–80 reserved, then 8-byte events from 81 holding state, virtual key, x, y and
  // delay as 16-bit little-endian values.
  std::vector<std::pair<int, int>> more = {
      {60, 2},
      {61, 0x34},
      {62, 0x12},
      {63, 3},
      {64, 0},
      {65, 99},
      {75, 1},
      {76, 7},
      {77, 9},
      {80, 8},
      // events: A down 20 ms, A up (x, y and delay 16-bit), XY move
      {81, 1},
      {82, 65},
      {87, 20},
      {89, 2},
      {90, 65},
      {91, 0x10},
      {92, 0x27},
      {95, 0xE8},
      {96, 0x03},
      {97, 5},
      {98, 246},
      {99, 10},
      {101, 20},
      {2281, 77},
      {2620, 66},
  };
  bytes.insert(bytes.end(), more.begin(), more.end());
  // Language 0 maps virtual key 65 to usage 4.
  MacroRecord r = DecodeDatValue(DatValue(bytes), 0);
  EXPECT_EQ(std::u16string(r.nameBlock.data(), 6), u"Fire \u00DF");
  EXPECT_EQ(r.rptType, 2);
  EXPECT_EQ(r.macRpt, 0x1234);
  EXPECT_EQ(r.num, 3);
  EXPECT_EQ(r.numXY, 1);  // counted, not the stored 99
  EXPECT_EQ(r.YStepEn, 1);
  EXPECT_EQ(r.YStep, 7);
  EXPECT_EQ(r.reserved, (std::array<uint8_t, 4>{9, 0, 0, 8}));
  EXPECT_EQ(r.Event(0), (MacroEvent{1, 4, 0, 0, 20}));
  // x comes from 0x10, 0x27 → 0x2710 and the delay from 0xE8, 0x03 → 1000.
  EXPECT_EQ(r.Event(1), (MacroEvent{2, 4, 0x2710, 0, 1000}));
  EXPECT_EQ(r.Event(2), (MacroEvent{5, 246, 10, 20, 0}));
  EXPECT_EQ(r.ledBlocks[0][0], 77);
  // 2620 is 2281 + 4 × 68 + 67, so ledBlocks[4][67] sits 339 bytes after ledBlocks[0][0].
  EXPECT_EQ(r.ledBlocks[4][67], 66);
  // The language decides the key: virtual key A is usage 20 for Belgian.
  EXPECT_EQ(DecodeDatValue(DatValue(bytes), 3).macVal[0], 20);
}

// Cases: a field cut to "06" is still read, giving 6; " 65" with a leading blank reads as 65 →
// usage 4; a count of 0xFFFF is held to 275; digits past the buffer are ignored; non-digits read
// as zeros.
TEST(DatFile, ValuesAreReadOnlyWithinTheirBuffer) {
  struct Case {
    const char* name;
    std::string value;
    uint16_t num;
    uint8_t code0;
  } cases[] = {
      {"empty", "", 0, 0},
      {"cut inside the header", "  1  0  0", 0, 0},
      {"cut inside a field", DatValue({{63, 1}, {82, 65}}, 83).substr(0, 3 * 82 + 2), 1, 6},
      {"leading zeros and blanks", DatValue({{63, 1}}).replace(3 * 82, 3, " 65"), 1, 4},
      {"count past the slots", DatValue({{63, 0xFF}, {64, 0xFF}}), 275, 0},
      {"longer than the buffer", DatValue({{63, 1}, {82, 65}}) + std::string(40000, '9'), 1, 4},
      {"not digits", std::string(9000, 'z'), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MacroRecord r = DecodeDatValue(c.value, 0);
    EXPECT_EQ(r.num, c.num);
    EXPECT_EQ(r.macVal[0], c.code0);
  }
}

// Old files hold a name in 30 UTF-16 units ending at the first zero unit; a
// block without one is a name of all 30 units (nothing of it is dropped).
TEST(DatFile, NameIsTheBlockUpToItsFirstZeroUnit) {
  // 30 units of 'n'; the 29-unit substring leaves room for a zero terminator within the block.
  const std::u16string thirty(kNameBlockUnits, u'n');
  struct Case {
    const char* name;
    std::u16string block;
    std::u16string expected;
  } cases[] = {
      {"empty", u"", u""},
      {"short", u"Fire", u"Fire"},
      {"longest terminated", thirty.substr(1), thirty.substr(1)},
      {"unterminated", thirty, thirty},
      {"text after the zero", std::u16string(u"ab\0cd", 5), u"ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The smallest .dat text that DecodeDat accepts here: version 3, one macro under key 0.
    const std::string dat = "[Init]\nDAT_VER=3\n[Macros]\nmacroNum=1\n0=" + DatValue(Name(c.block)) + "\n";
    const auto content = DecodeDat(dat, 0);
    ASSERT_TRUE(content);
    ASSERT_EQ(content->macros.size(), 1u);
    EXPECT_EQ(content->macros[0].name, c.expected);
  }
}

TEST_F(ImportTest, DatFilesImportAsAGroupNamedAfterTheFile) {
  std::vector<std::pair<int, int>> xy;
  // 51 events at stride 8 from offset 81, each with state 3 and code 246, which the event texts
  // show as an XY move.
  for (int e = 0; e < 51; ++e) {
    xy.push_back({81 + 8 * e, 3});
    xy.push_back({82 + 8 * e, 246});
  }
  xy.push_back({63, 51});
  auto keep = Name(u"Keep");
  keep.push_back({63, 1});
  keep.push_back({81, 1});
  keep.push_back({82, 66});
  // macroNum says 5 but only keys 0 to 2 are present, and the lines end in CRLF.
  std::string dat = "[Init]\r\nDAT_VER=3\r\n[Macros]\r\nmacroNum=5\r\n0=" + DatValue(keep) +
                    "\r\n1=" + DatValue(xy) + "\r\n2=" + DatValue(Name(u"Third")) + "\r\n";
  WriteText(dir / "My Set.dat", dat);
  ImportResult r = ImportGroup(lib, 1, dir / "My Set.dat", ImportForm::kDat);
  ASSERT_TRUE(r.ok());
  auto reloaded = Reloaded();
  const MacroGroup& g = reloaded->groups()[1];
  EXPECT_EQ(g.name, u"My Set");
  ASSERT_EQ(g.macros.size(), 2u);  // the 51-XY macro is left out; indices 3 and 4 have no value
  EXPECT_EQ(g.macros[0].name, u"Keep");
  EXPECT_EQ(g.macros[0].record.macVal[0], 5);  // virtual key B
  EXPECT_EQ(g.macros[1].name, u"Third");
  EXPECT_NE(g.macros[0].guid, g.macros[1].guid);

  // The same macro in a version 2 file is refused as invalid with exactly one box.
  WriteText(dir / "v2.dat", "[Init]\nDAT_VER=2\n[Macros]\nmacroNum=1\n0=" + DatValue(keep) + "\n");
  shown.clear();
  EXPECT_EQ(ImportGroup(lib, 0, dir / "v2.dat", ImportForm::kDat).status, ImportStatus::kInvalid);
  EXPECT_EQ(shown.size(), 1u);
}

}  // namespace
}  // namespace pelmora::macro::test

namespace pelmora::macro::test {
namespace {

TEST_F(LibraryTest, AnImportThatCannotBeStoredChangesNothing) {
  // A regular file stands where the library folder is expected, so every save under blocked fails.
  WriteText(dir / "blocked", "a file where the library folder should be");
  LibraryPaths blocked = paths;
  blocked.library = dir / "blocked/macroConfig.json";
  MacroLibrary l(blocked);
  l.Load();
  ImportResult r = ImportGroupText(l, 0, R"({"GrpName":[65],"MacroInfo":[]})");
  // The failed save is undone in memory: no group, and no non-empty MacroGrpInfo in the document.
  EXPECT_EQ(r.status, ImportStatus::kNotSaved);
  EXPECT_TRUE(l.groups().empty());
  EXPECT_FALSE(l.document().contains("MacroGrpInfo") && !l.document()["MacroGrpInfo"].empty());
}

}  // namespace
}  // namespace pelmora::macro::test
