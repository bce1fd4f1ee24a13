// pelmoractl as a user runs it: a real process, its output and exit status.

#include <gtest/gtest.h>

#include <string>

#include "platform/atomic_file.h"
#include "support/shell.h"
#include "support/temp_dir.h"

namespace {

using CtlRun = pelmora::testing::ShellRun;

// Standard output and error together.
CtlRun Ctl(const std::string& dataDir, const std::string& args) {
  // Runs the built tool against the given data root. The quotes keep the folder one argument, and
  // 2>&1 lets a test find error messages in out.
  return pelmora::testing::RunShell(std::string(PELMORACTL) + " --data-dir '" + dataDir + "' " + args +
                                    " 2>&1");
}

// Each test gets its own temporary data root, so no run sees files another test left.
class CtlTest : public ::testing::Test {
 protected:
  pelmora::testing::TempDir root_;
};

// The rows are matched as fixed-width text, so any change to column spacing in list output breaks
// this test.
TEST_F(CtlTest, SimulatedListShowsTheEmulatedMicePresent) {
  CtlRun run = Ctl(root_.path(), "--simulate list");
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("Pelmora GM1      TRV_OKA-GM1    30fa:1441 4      yes     sim:"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("TRV_OKA-GM2    30fa:1442 4      yes"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("TRV_OKA-GM3    30fa:1443 1      no"), std::string::npos) << run.out;
}

// A never-written mouse reports stamp 0. The trace must hold the read report for the second stamp
// byte at 0x0F80, the same report StampRoundTrip expects.
TEST_F(CtlTest, StampOfAFreshMouseIsZeroAndTheTraceIsWritten) {
  std::string trace = root_ / "trace.txt";
  CtlRun run = Ctl(root_.path(), "--simulate=gm2 --trace '" + trace + "' stamp");
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.out, "0\n");
  std::string text;
  ASSERT_TRUE(pelmora::platform::ReadFile(trace, text));
  EXPECT_NE(text.find("set 07 18 05 01 80 0F 00 01"), std::string::npos) << text;
}

// Status 3 shows up only for a device that is not plugged in. Status 2 covers bad device numbers,
// commands and options, and status 1 covers a mouse without a stamp. The message must appear
// alongside each status.
TEST_F(CtlTest, ErrorsHaveTheirOwnExitCodes) {
  struct Case {
    const char* args;
    int status;
    const char* text;
  } cases[] = {
      {"--simulate=gm1 stamp --device 1", 3, "is not plugged in"},
      {"--simulate=gm1 stamp --device 99", 2, "there is no device 99"},
      {"--simulate=gm1 stamp --device 5", 2, "is not a mouse"},
      {"--simulate=gm3 stamp", 1, "keeps no configuration stamp"},
      {"--simulate=gm1 frobnicate", 2, "unknown command"},
      {"--bogus list", 2, "unknown option"},
  };
  for (const auto& c : cases) {
    CtlRun run = Ctl(root_.path(), c.args);
    EXPECT_EQ(run.status, c.status) << c.args << "\n" << run.out;
    EXPECT_NE(run.out.find(c.text), std::string::npos) << c.args << "\n" << run.out;
  }
}

// The first run seeds res/Set.ini; after the user rewrites it, the next run must leave it exactly
// as written.
TEST_F(CtlTest, FirstRunSeedsTheDataRootAndKeepsUserFiles) {
  ASSERT_EQ(Ctl(root_.path(), "--simulate list").status, 0);
  std::string set;
  ASSERT_TRUE(pelmora::platform::ReadFile(root_ / "res/Set.ini", set));
  ASSERT_TRUE(pelmora::platform::WriteFileAtomic(root_ / "res/Set.ini", "[Set]\nLanguage=1\n"));
  ASSERT_EQ(Ctl(root_.path(), "--simulate list").status, 0);
  ASSERT_TRUE(pelmora::platform::ReadFile(root_ / "res/Set.ini", set));
  EXPECT_EQ(set, "[Set]\nLanguage=1\n");
}

}  // namespace
