// The background file writer: order, edits after writes, what a failed
// write does to the edits behind it, and nothing lost when it goes.

#include "platform/file_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <future>
#include <mutex>

#include "platform/atomic_file.h"
#include "support/temp_dir.h"

namespace pelmora::testing {
namespace {

// Returns the file's text, or an empty string when it cannot be read.
std::string Read(const std::string& path) {
  std::string text;
  platform::ReadFile(path, text);
  return text;
}

TEST(FileWriterTest, WritesAndEditsRunInTheOrderAsked) {
  TempDir dir;
  const std::string file = dir / "a.json";
  platform::FileWriter writer;
  writer.Write(file, std::string("one"));
  writer.Update(file, [](std::string& text) {
    text += "+edit";
    return true;
  });
  // This overload takes a function that produces the text when the job runs.
  writer.Write(dir / "b.json", [] { return std::string("made on the writer"); });
  // Wait returns after all queued jobs have run and reports whether every one succeeded.
  EXPECT_TRUE(writer.Wait());
  EXPECT_EQ(Read(file), "one+edit");
  EXPECT_EQ(Read(dir / "b.json"), "made on the writer");
}

TEST(FileWriterTest, AnEditAfterAFailedWriteIsDroppedAndTheFailureReported) {
  TempDir dir;
  const std::string file = dir / "missing-folder/a.json";
  platform::FileWriter writer;
  // The folder does not exist, so this write fails.
  writer.Write(file, std::string("lost"));
  bool edited = false;
  writer.Update(file, [&edited](std::string&) {
    edited = true;
    return true;
  });
  // The Update on the same file is skipped after its failed write, and Wait reports the failure.
  EXPECT_FALSE(writer.Wait());
  EXPECT_FALSE(edited);
  // The failure is told once; later work starts clean.
  writer.Write(dir / "ok.json", std::string("fine"));
  EXPECT_TRUE(writer.Wait());
}

TEST(FileWriterTest, WrittenIsReadyOnlyAfterTheJobsBeforeItAndLeavesFailuresToWait) {
  TempDir dir;
  platform::FileWriter writer;
  std::mutex fileLock;
  std::shared_future<void> written;
  {
    // b.json is written under fileLock, so while this scope holds the lock the Written future
    // stays pending.
    std::lock_guard hold(fileLock);
    writer.Write(dir / "missing-folder/a.json", std::string("fails"));
    writer.Write(dir / "b.json", std::string("held"), &fileLock);
    written = writer.Written();
    EXPECT_EQ(written.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
  }
  // Once the lock is released the future becomes ready even though the first write failed; that
  // failure is left for Wait below.
  ASSERT_EQ(written.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(Read(dir / "b.json"), "held");
  EXPECT_FALSE(writer.Wait());
}

// Returns 0 when stat fails, which the ASSERT_NE below rules out for the first write.
ino_t Inode(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A rewrite puts a new file in place (a new inode); an unchanged file keeps
// its own.
TEST(FileWriterTest, OnlyAChangeRewritesAFile) {
  TempDir dir;
  const std::string file = dir / "a.json";
  platform::FileWriter writer;
  writer.Write(file, std::string("same"));
  ASSERT_TRUE(writer.Wait());
  const ino_t first = Inode(file);
  ASSERT_NE(first, 0u);

  // Three ways of producing the same text; none of them may replace the file.
  writer.Write(file, std::string("same"));
  writer.Write(file, [] { return std::string("same"); });
  writer.Update(file, [](std::string&) { return true; });
  EXPECT_TRUE(writer.Wait());
  EXPECT_EQ(Inode(file), first);

  writer.Update(file, [](std::string& text) {
    text += "+edit";
    return true;
  });
  EXPECT_TRUE(writer.Wait());
  EXPECT_EQ(Read(file), "same+edit");
  const ino_t edited = Inode(file);
  EXPECT_NE(edited, first);

  writer.Write(file, std::string("other"));
  EXPECT_TRUE(writer.Wait());
  EXPECT_EQ(Read(file), "other");
  EXPECT_NE(Inode(file), edited);
}

// Destroying the writer runs all 50 queued writes, so the file holds the last value.
TEST(FileWriterTest, EverythingQueuedIsWrittenWhenTheWriterGoes) {
  TempDir dir;
  {
    platform::FileWriter writer;
    for (int i = 0; i < 50; ++i) writer.Write(dir / "f.json", std::to_string(i));
  }
  EXPECT_EQ(Read(dir / "f.json"), "49");
}

}  // namespace
}  // namespace pelmora::testing
