/*
 * Checks the process-wide log by reading back the files it writes. Each test points the log at a
 * fresh base path, logs, flushes and reads the resulting .txt file line by line. Each record
 * starts with a level word and a bracketed time stamp, and most checks split a line at the first
 * ']' to get the message. setLogPath writes its own success record first, so the line counts
 * include it.
 */
#include "log/log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace pelmora::log {
namespace {

// Returns the file's lines without their line ends. A file that cannot be opened gives an empty
// vector.
std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Each test gets its own file; the log itself is process-wide.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Console copy is off so that only the file receives records. Each test's base path lies in
    // its own temporary directory.
    Log::Instance().SetConsoleCopy(false);
    base_ = dir_ / "TestLog";
  }
  testing::TempDir dir_;
  std::string base_;
};

TEST(TimeStampTest, HasNoLeadingZeros) {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  // tm_mon is zero-based, so 2 prints as 3. Single-digit fields appear unpadded.
  t.tm_mon = 2;
  t.tm_mday = 5;
  t.tm_hour = 9;
  t.tm_min = 7;
  t.tm_sec = 3;
  EXPECT_EQ(TimeStamp(t), "[2026-3-5 9:7:3]");
}

TEST_F(LogTest, LinesCarryLevelWordTimeStampAndMessage) {
  Log::Instance().setLogPath(base_, false);
  Info("windowinit %s", "JumpDev");
  Error("code %d", 5);
  Warning("w");
  Log::Instance().Flush();
  auto lines = Lines(base_ + ".txt");
  // Four lines: the success record from setLogPath plus the three calls.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].rfind("Info [", 0), 0u);
  EXPECT_NE(lines[0].find("]Log::setLogPath success,<" + base_ + ".txt,w>"), std::string::npos);
  EXPECT_EQ(lines[1].rfind("Info [", 0), 0u);
  EXPECT_EQ(lines[1].substr(lines[1].find(']') + 1), "windowinit JumpDev");
  EXPECT_EQ(lines[2].rfind("Error [", 0), 0u);
  EXPECT_EQ(lines[2].substr(lines[2].find(']') + 1), "code 5");
  // Warning's level word appears in the output as Warring.
  EXPECT_EQ(lines[3].rfind("Warring [", 0), 0u);
}

TEST_F(LogTest, SecondSetLogPathNotesTheOpenFileInTheNewOne) {
  Log::Instance().setLogPath(base_, false);
  Log::Instance().Flush();
  std::string second = dir_ / "Other";
  Log::Instance().setLogPath(second, false);
  Log::Instance().Flush();
  auto lines = Lines(second + ".txt");
  // The new file gets a note that a file was still open, followed by its own success record.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("Log::setLogPath _logFile != nullptr"), std::string::npos);
  EXPECT_NE(lines[1].find("Log::setLogPath success,<" + second + ".txt,w>"), std::string::npos);
}

TEST_F(LogTest, FailedOpenLeavesNoFileButKeepsLogging) {
  Log::Instance().setLogPath(dir_ / "missing/folder/TestLog", false);
  Info("still alive");
  Log::Instance().Flush();
  // An unreachable folder leaves FileName empty, and Info must still return normally.
  EXPECT_EQ(Log::Instance().FileName(), "");
}

TEST_F(LogTest, CrossingTwoMebibytesRestartsTheSameFile) {
  Log::Instance().setLogPath(base_, false);
  std::string big(1000, 'x');
  // 2200 lines of about 1000 bytes each pass 2 MiB (2097152 bytes), so the file must restart at
  // least once.
  for (int i = 0; i < 2200; ++i) Info("%s", big.c_str());
  Info("after rotation");
  Log::Instance().Flush();
  auto lines = Lines(base_ + ".txt");
  ASSERT_FALSE(lines.empty());
  // The restarted file begins with the reopen record and is small again.
  EXPECT_NE(lines[0].find("Log::setLogPath success,<" + base_ + ".txt,w>"), std::string::npos);
  EXPECT_LT(lines.size(), 2200u);
  EXPECT_NE(lines.back().find("after rotation"), std::string::npos) << lines.back().substr(0, 60) << " n=" << lines.size();
}

TEST_F(LogTest, SystemErrorWritesTwoRecordsEvenForCodeZero) {
  Log::Instance().setLogPath(base_, false);
  SystemError(0, "connect");
  SystemError(2, "open");
  Log::Instance().Flush();
  auto lines = Lines(base_ + ".txt");
  // One success record plus two records per SystemError call: the message line, then a PError line
  // with errno and its text. The text is empty for code 0.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[1].substr(lines[1].find(']') + 1), "connect");
  EXPECT_EQ(lines[2].rfind("PError [", 0), 0u);
  EXPECT_EQ(lines[2].substr(lines[2].find(']') + 1), "errno=0,errmsg=");
  EXPECT_EQ(lines[4].substr(lines[4].find(']') + 1), "errno=2,errmsg=No such file or directory");
}

TEST_F(LogTest, LinesOfOneThreadKeepTheirOrderUnderContention) {
  Log::Instance().setLogPath(base_, false);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 500; ++i) Info("t%d %d", t, i);
    });
  for (auto& th : threads) th.join();
  Log::Instance().Flush();
  std::vector<int> next(4, 0);
  int count = 0;
  for (const auto& line : Lines(base_ + ".txt")) {
    int t, i;
    // Lines not in the "t%d %d" form, such as the success record, are skipped. next[t] holds the
    // index each thread should write next.
    if (std::sscanf(line.substr(line.find(']') + 1).c_str(), "t%d %d", &t, &i) != 2) continue;
    EXPECT_EQ(i, next[t]) << line;
    next[t] = i + 1;
    ++count;
  }
  // 4 threads times 500 lines each.
  EXPECT_EQ(count, 2000);
}

}  // namespace
}  // namespace pelmora::log
