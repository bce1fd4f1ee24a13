// pelmoractl sound as a user runs it, on an emulated mouse with a levels
// file: the reports in the emulator's trace, and the errors.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/atomic_file.h"
#include "sound/report_text.h"
#include "support/shell.h"
#include "support/temp_dir.h"

namespace pelmora::sound {
namespace {

// Runs the binary named by PELMORACTL on the given data directory, with stderr merged into stdout
// so that error messages can be searched in run.out next to the exit status.
pelmora::testing::ShellRun Ctl(const std::string& dataDir, const std::string& args) {
  return pelmora::testing::RunShell(std::string(PELMORACTL) + " --data-dir '" + dataDir + "' " + args + " 2>&1");
}

// The feature reports of a trace file, described.
std::vector<std::string> TraceReports(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string micros, dir;
    // Each trace line starts with a timestamp word and a direction word. Only "set" lines, the
    // feature reports sent to the mouse, are kept, and their remaining words are read as hex
    // bytes. A missing trace file gives an empty list.
    words >> micros >> dir;
    if (dir != "set") continue;
    std::vector<uint8_t> bytes;
    std::string hex;
    while (words >> hex) bytes.push_back(static_cast<uint8_t>(std::stoul(hex, nullptr, 16)));
    out.push_back(testing::Describe(bytes));
  }
  return out;
}

TEST(SoundCtl, ModeFourFromALevelsFileEndsWithTheRestore) {
  pelmora::testing::TempDir root;
  std::string levels = "# silence, then a steady tone\n";
  // Five silent levels, then a steady 60: mode 4 should start with the quiet fx4 report and reach
  // an fx8 step once the history holds enough of the tone.
  for (int i = 0; i < 5; ++i) levels += "0\n";
  for (int i = 0; i < 40; ++i) levels += "60\n";
  ASSERT_TRUE(platform::WriteFileAtomic(root / "levels.txt", levels));
  auto run = Ctl(root.path(), "--simulate=gm1 --trace '" + (root / "trace.txt") +
                                  "' sound --mode 4 --seconds 2.5 --levels '" + (root / "levels.txt") + "'");
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("sound mode 4"), std::string::npos) << run.out;
  auto reports = TraceReports(root / "trace.txt");
  ASSERT_GE(reports.size(), 6u);
  EXPECT_EQ(reports.front().rfind("fx4 ", 0), 0u) << reports.front();
  EXPECT_NE(std::find_if(reports.begin(), reports.end(), [](const std::string& r) { return r.rfind("fx8 ", 0) == 0; }),
            reports.end());
  // The run ends with the restore of four reports: the DPI colour, the lighting effect, save and
  // end. So the fourth report from the end must be a dpi one.
  EXPECT_EQ(reports[reports.size() - 2], "save");
  EXPECT_EQ(reports.back(), "end");
  EXPECT_EQ(reports[reports.size() - 4].rfind("dpi", 0), 0u);
}

TEST(SoundCtl, BadArgumentsAndLevelsFiles) {
  pelmora::testing::TempDir root;
  ASSERT_TRUE(platform::WriteFileAtomic(root / "bad.txt", "10\n20\nloud\n"));
  const struct {
    std::string args;
    int status;
    const char* message;
  } cases[] = {
      {"sound --mode 5 --seconds 1", 2, "--mode must be 2, 3 or 4"},
      {"sound --mode 2", 2, "--seconds"},
      {"sound --mode 2 --seconds -1", 2, "--seconds"},
      {"sound --mode 2 --seconds 1 --loud", 2, "unknown"},
      {"sound --mode 3 --seconds 1 --levels '" + (root / "bad.txt") + "'", 1, "line 3"},
      {"sound --mode 3 --seconds 1 --levels '" + (root / "none.txt") + "'", 1, "cannot read"},
  };
  // Every case writes to the same trace file, so the check after the loop covers all runs at once.
  for (const auto& c : cases) {
    auto run = Ctl(root.path(), "--simulate=gm1 --trace '" + (root / "trace.txt") + "' " + c.args);
    EXPECT_EQ(run.status, c.status) << c.args << "\n" << run.out;
    EXPECT_NE(run.out.find(c.message), std::string::npos) << c.args << "\n" << run.out;
  }
  // Nothing reached the mouse.
  EXPECT_TRUE(TraceReports(root / "trace.txt").empty());
}

}  // namespace
}  // namespace pelmora::sound
