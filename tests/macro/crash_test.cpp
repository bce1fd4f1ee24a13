// A process killed while it rewrites the library must leave a library that
// loads: the old file or the new one, never a torn one.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "library_fixture.h"

namespace pelmora::macro::test {
namespace {

TEST_F(LibraryTest, KilledWhileSavingLeavesALoadableLibrary) {
  lib.Load();
  MacroGroup big;
  big.name = u"Big";
  for (int m = 0; m < 60; ++m) {
    MacroEntry e;
    e.guid = "M" + std::to_string(m);
    e.name = u"macro";
    for (int i = 0; i < kMaxEvents; ++i) e.record.SetEvent(i, MacroEvent{1, uint8_t(4 + i % 100), 0, 0, 20});
    e.record.num = kMaxEvents;
    big.macros.push_back(e);
  }
  ASSERT_EQ(lib.InsertGroup(0, big), 0);
  const std::string firstGuid = lib.groups()[0].guid;

  std::mt19937 random(12345);
  int torn = 0;
  for (int round = 0; round < 25; ++round) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Keep rewriting: alternate the cycle setting of a macro.
      MacroLibrary writer(paths);
      writer.Load();
      for (uint16_t n = 1;; ++n) writer.SetCycle(0, n % 60, 0, n);
      _exit(0);
    }
    usleep(std::uniform_int_distribution<useconds_t>(1000, 120000)(random));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));

    MacroLibrary check(paths);
    if (check.Load() != LoadStatus::kLoaded || check.groups().size() != 1 || check.groups()[0].guid != firstGuid ||
        check.groups()[0].macros.size() != 60) {
      ++torn;
    }
  }
  EXPECT_EQ(torn, 0);
}

}  // namespace
}  // namespace pelmora::macro::test
