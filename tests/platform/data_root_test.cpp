/*
 * Seeds a data root from a template folder and finds the default root. The first seed copies every
 * template file into the root's res folder and reports how many it copied. A later seed copies
 * only files the root lacks, so a file the user changed keeps its content while a file new in the
 * template is added. A missing template gives ok false with an error that says so. The default
 * root is pelmora under XDG_DATA_HOME, or under HOME's .local/share when that variable is unset.
 */
#include "platform/data_root.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/atomic_file.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace pelmora::platform {
namespace {

TEST(DataRootTest, FirstStartCopiesLaterStartsOnlyAddWhatIsMissing) {
  testing::TempDir tmpl, root;
  fs::create_directories(tmpl / "Language");
  ASSERT_TRUE(WriteFileAtomic(tmpl / "Set.ini", "[Set]\nLanguage=0\n"));
  ASSERT_TRUE(WriteFileAtomic(tmpl / "Language/lan_en.ini", "en"));

  SeedResult first = SeedDataRoot(root.path(), tmpl.path());
  ASSERT_TRUE(first.ok) << first.error;
  EXPECT_EQ(first.copied, 2);

  // The user changes a file; the template gains a file.
  ASSERT_TRUE(WriteFileAtomic(root / "res/Set.ini", "[Set]\nLanguage=1\n"));
  ASSERT_TRUE(WriteFileAtomic(tmpl / "Language/lan_cn.ini", "cn"));
  SeedResult second = SeedDataRoot(root.path(), tmpl.path());
  ASSERT_TRUE(second.ok) << second.error;
  // Only lan_cn.ini is new; Set.ini and lan_en.ini are already in the root, so neither is copied
  // again.
  EXPECT_EQ(second.copied, 1);

  std::string text;
  ASSERT_TRUE(ReadFile(root / "res/Set.ini", text));
  EXPECT_EQ(text, "[Set]\nLanguage=1\n");
  EXPECT_TRUE(fs::exists(root / "res/Language/lan_cn.ini"));
}

TEST(DataRootTest, MissingTemplateIsAnError) {
  testing::TempDir root;
  SeedResult r = SeedDataRoot(root.path(), root / "nope");
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("missing"), std::string::npos);
}

TEST(DataRootTest, DefaultFollowsXdgDataHome) {
  setenv("XDG_DATA_HOME", "/tmp/xdg-test", 1);
  EXPECT_EQ(DefaultDataRoot(), "/tmp/xdg-test/pelmora");
  unsetenv("XDG_DATA_HOME");
  setenv("HOME", "/home/u", 1);
  EXPECT_EQ(DefaultDataRoot(), "/home/u/.local/share/pelmora");
}

}  // namespace
}  // namespace pelmora::platform
