#include "platform/ini.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "platform/atomic_file.h"
#include "support/temp_dir.h"

namespace pelmora::platform {
namespace {

class IniTest : public ::testing::Test {
 protected:
  void Write(const std::string& text) { ASSERT_TRUE(WriteFileAtomic(path_, text)); }
  std::string Read() {
    std::string s;
    ReadFile(path_, s);
    return s;
  }
  testing::TempDir dir_;
  std::string path_ = dir_ / "Set.ini";
};

TEST_F(IniTest, MissingFileReadsEmptyAndZero) {
  Ini ini(path_);
  EXPECT_EQ(ini.GetString("Set", "Language"), "");
  EXPECT_EQ(ini.GetInt("Set", "Language"), 0);
  EXPECT_TRUE(ini.GetSection("PublicLed").empty());
}

TEST_F(IniTest, NamesMatchRegardlessOfCaseAndValuesAreTrimmed) {
  Write("[Set]\r\nLanguage = 1\r\n[Device]\ncurDeviceID=3\nSoftName=\"My Mouse\"\n");
  Ini ini(path_);
  EXPECT_EQ(ini.GetInt("set", "LANGUAGE"), 1);
  EXPECT_EQ(ini.GetInt("Device", "curdeviceid"), 3);
  EXPECT_EQ(ini.GetString("Device", "SoftName"), "My Mouse");
}

TEST_F(IniTest, IntegersAreDecimalPrefixes) {
  struct Case {
    const char* text;
    int value;
  } cases[] = {{"12", 12}, {"-7", -7}, {"12abc", 12}, {"abc", 0}, {"", 0}, {"0x10", 0}, {" 42 ", 42}};
  for (const auto& c : cases) EXPECT_EQ(Ini::ParseInt(c.text), c.value) << c.text;
}

// Found by fuzzing: a value made of the byte 1 read as an absent key.
TEST_F(IniTest, AnyValueOfAPresentKeyIsNotTheFallback) {
  Write("[Set]\nLanguage=\x01\nEmpty=\n");
  Ini ini(path_);
  EXPECT_EQ(ini.GetInt("Set", "Language", -7), 0);
  EXPECT_EQ(ini.GetInt("Set", "Empty", -7), 0);
  EXPECT_EQ(ini.GetInt("Set", "Missing", -7), -7);
}

// Found by fuzzing: names that differ only after a zero byte were one name,
// so a write could change another key.
TEST_F(IniTest, NamesDifferingAfterAZeroByteAreDifferentNames) {
  using namespace std::string_literals;
  Write("[S\0a]\nk\0a=1\nk\0b=2\n[S\0b]\nk\0a=3\n"s);
  Ini ini(path_);
  EXPECT_EQ(ini.GetString("S\0a"s, "k\0b"s), "2");
  EXPECT_EQ(ini.GetString("s\0B"s, "K\0A"s), "3");  // letter case is still ignored
  EXPECT_EQ(ini.GetString("S\0a"s, "k\0c"s, "absent"), "absent");
  ASSERT_TRUE(ini.WriteString("S\0a"s, "k\0b"s, "4"));
  EXPECT_EQ(Read(), "[S\0a]\nk\0a=1\nk\0b=4\n[S\0b]\nk\0a=3\n"s);
}

TEST_F(IniTest, SectionReadKeepsFileOrder) {
  Write("[PublicLed]\nb=2\n; note\na=1\n\nnovalue\n[Other]\nc=3\n");
  Ini ini(path_);
  EXPECT_EQ(ini.GetSection("PublicLed"), (std::vector<std::string>{"b=2", "a=1", "novalue"}));
  auto pairs = ini.GetSectionPairs("publicled");
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[0], (std::pair<std::string, std::string>{"b", "2"}));
}

TEST_F(IniTest, WriteChangesOneLineAndKeepsTheRest) {
  Write("; settings\n[Set]\nLanguage=0\nDpiPopEn=1\n\n[Device]\ncurDeviceID=2\n");
  Ini ini(path_);
  ASSERT_TRUE(ini.WriteInt("set", "language", 5));
  EXPECT_EQ(Read(), "; settings\n[Set]\nlanguage=5\nDpiPopEn=1\n\n[Device]\ncurDeviceID=2\n");
  ASSERT_TRUE(ini.WriteInt("Set", "PlayEn", 1));  // new key lands at the end of its section
  EXPECT_EQ(Read(), "; settings\n[Set]\nlanguage=5\nDpiPopEn=1\nPlayEn=1\n\n[Device]\ncurDeviceID=2\n");
  ASSERT_TRUE(ini.WriteString("Macro", "UseRandomDelay", "1"));  // new section at the end
  EXPECT_EQ(ini.GetInt("Macro", "UseRandomDelay"), 1);
  EXPECT_EQ(ini.GetInt("Device", "curDeviceID"), 2);
  ASSERT_TRUE(ini.DeleteKey("Set", "DpiPopEn"));
  EXPECT_EQ(ini.GetString("Set", "DpiPopEn", "gone"), "gone");
}

// Settings held in memory read and change as the same text in a file would.
TEST_F(IniTest, TextInMemoryReadsAndWritesLikeItsFile) {
  const std::string text =
      "\xEF\xBB\xBF; settings\r\n[Set]\r\nLanguage = 0\nDpiPopEn=1\n\n[Device]\nName='x'\n[set]\nlate=2";
  Write(text);
  Ini file(path_);
  Ini memory = Ini::FromText(text);
  auto same = [&] {
    ASSERT_EQ(memory.SectionNames(), file.SectionNames());
    for (const auto& s : file.SectionNames())
      EXPECT_EQ(memory.GetSectionPairs(s), file.GetSectionPairs(s)) << s;
    EXPECT_EQ(memory.GetInt("SET", "late", -1), file.GetInt("SET", "late", -1));
    EXPECT_EQ(memory.GetString("Device", "name"), "x");
  };
  same();
  ASSERT_TRUE(file.WriteInt("set", "language", 5) && memory.WriteInt("set", "language", 5));
  ASSERT_TRUE(file.WriteString("Macro", "Use", "1") && memory.WriteString("Macro", "Use", "1"));
  ASSERT_TRUE(file.DeleteKey("Set", "DpiPopEn") && memory.DeleteKey("Set", "DpiPopEn"));
  same();
  EXPECT_EQ(memory.GetInt("Set", "Language"), 5);
  EXPECT_EQ(memory.GetString("Set", "DpiPopEn", "gone"), "gone");
  // The file was never the memory's: changing it changes nothing there.
  Write("[Set]\nLanguage=9\n");
  EXPECT_EQ(memory.GetInt("Set", "Language"), 5);
}

// A rewrite keeps the byte order mark: with a second mark behind it, the
// first line would otherwise become a section header.
TEST_F(IniTest, WriteKeepsTheByteOrderMark) {
  const std::string bom = "\xEF\xBB\xBF";
  for (const std::string& head : {bom, bom + bom}) {
    Write(head + "[Hidden]\nkey=1\n[Set]\nLanguage=0\n");
    Ini ini(path_);
    ASSERT_TRUE(ini.WriteInt("Set", "Language", 5));
    EXPECT_EQ(Read(), head + "[Hidden]\nkey=1\n[Set]\nLanguage=5\n");
    EXPECT_EQ(ini.GetInt("Hidden", "key", -1), head == bom ? 1 : -1);
  }
}

TEST_F(IniTest, WriteCreatesTheFile) {
  Ini ini(path_);
  ASSERT_TRUE(ini.WriteInt("Set", "Language", 1));
  EXPECT_EQ(Read(), "[Set]\nLanguage=1\n");
}

TEST_F(IniTest, FailedWriteLeavesTheOldFile) {
  Ini ini(dir_ / "no/such/folder/Set.ini");
  EXPECT_FALSE(ini.WriteInt("Set", "Language", 1));
}

// /proc/self/mem opens but fails every read at offset 0 (EIO): a file whose
// content cannot be had, whatever the user running the tests may read.
constexpr const char* kFailsOnRead = "/proc/self/mem";

TEST_F(IniTest, ReadErrorsAreFailuresAndSuchFilesAreNotRewritten) {
  std::string out = "unchanged";
  EXPECT_FALSE(ReadFile(kFailsOnRead, out));
  EXPECT_FALSE(ReadFile(dir_.path(), out));  // a folder
  EXPECT_EQ(out, "unchanged");
  EXPECT_FALSE(ReadFile(dir_ / "absent.ini", out));
  EXPECT_EQ(errno, ENOENT);

  std::filesystem::create_symlink(kFailsOnRead, path_);
  Ini ini(path_);
  EXPECT_FALSE(ini.WriteInt("Set", "Language", 1));
  EXPECT_FALSE(ini.DeleteKey("Set", "Language"));
  EXPECT_TRUE(std::filesystem::is_symlink(path_));  // not replaced by a one-key file
}

}  // namespace
}  // namespace pelmora::platform
