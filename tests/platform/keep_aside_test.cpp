/*
 * Tests KeepAside, which moves or copies a file to its own path plus a tag and a stamp and returns
 * that name, or returns an empty string with errno set when there is nothing to keep.
 */
#include "platform/keep_aside.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "platform/atomic_file.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace pelmora::platform {
namespace {

TEST(KeepAsideTest, MovesOrCopiesUnderAStampedNameThatIsNeverTaken) {
  struct Case {
    const char* what;
    KeepMode mode;
    bool staysInPlace;
  } cases[] = {{"move", KeepMode::kMove, false}, {"copy", KeepMode::kCopy, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir dir;
    const std::string path = dir / "lib.json";
    ASSERT_TRUE(WriteFileAtomic(path, "first"));
    std::string first = KeepAside(path, ".bad-", c.mode);
    ASSERT_FALSE(first.empty());
    // rfind from position 0 matches only at the start, so the kept name must begin with the path
    // and the tag.
    EXPECT_EQ(first.rfind(path + ".bad-", 0), 0u) << first;
    EXPECT_EQ(fs::exists(path), c.staysInPlace);
    // A second one within the same second gets a name of its own.
    ASSERT_TRUE(WriteFileAtomic(path, "second"));
    std::string second = KeepAside(path, ".bad-", c.mode);
    ASSERT_FALSE(second.empty());
    EXPECT_NE(second, first);
    std::string text;
    ASSERT_TRUE(ReadFile(first, text));
    EXPECT_EQ(text, "first");
    ASSERT_TRUE(ReadFile(second, text));
    EXPECT_EQ(text, "second");
  }
}

TEST(KeepAsideTest, AnUnreadableFileIsMovedAndAMissingOneIsNotKept) {
  testing::TempDir dir;
  // A folder where a file was expected cannot be read, so it cannot be copied.
  const std::string path = dir / "broken";
  fs::create_directories(path);
  // Even with kCopy asked, the directory is moved rather than copied, so the original path is gone
  // afterwards.
  std::string kept = KeepAside(path, ".corrupt-", KeepMode::kCopy);
  ASSERT_FALSE(kept.empty());
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(fs::is_directory(kept));

  // Cleared first, so ENOENT afterwards can only come from KeepAside.
  errno = 0;
  EXPECT_EQ(KeepAside(dir / "missing", ".bad-", KeepMode::kMove), "");
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace
}  // namespace pelmora::platform
