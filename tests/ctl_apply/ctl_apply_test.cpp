// pelmoractl apply, image and dump as a user runs them.

#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "support/shell.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

using CtlRun = pelmora::testing::ShellRun;

// Standard output only.
CtlRun Ctl(const std::string& dataDir, const std::string& args) {
  // Error output is dropped so that out holds only what the command prints, which the tests below
  // parse as JSON.
  return pelmora::testing::RunShell(std::string(PELMORACTL) + " --data-dir '" + dataDir + "' " + args +
                                    " 2>/dev/null");
}

class CtlApplyTest : public ::testing::Test {
 protected:
  // Reads the MouseA profile the tool keeps under the data root. Parsing without exceptions turns
  // bad text into a discarded value, so a broken file fails the checks instead of throwing.
  json StoredProfile() const {
    std::string text;
    EXPECT_TRUE(pelmora::platform::ReadFile(root_ / "res/DodazAzev/MouseA/Config/MouseConfig.json", text));
    return json::parse(text, nullptr, false);
  }
  pelmora::testing::TempDir root_;
};

// The stamp kept in the profile's random field must be nonzero and equal to the one dumped from
// the mouse. The current profile and DPI level must also match the file.
TEST_F(CtlApplyTest, ApplyWritesTheStoredProfileAndKeepsItsStamp) {
  CtlRun run = Ctl(root_.path(), "--simulate=gm1 apply --then-dump");
  ASSERT_EQ(run.status, 0) << run.out;
  json mouse = json::parse(run.out, nullptr, false);
  ASSERT_FALSE(mouse.is_discarded()) << run.out;
  EXPECT_TRUE(mouse["valid"].get<bool>());
  json profile = StoredProfile();
  const int stamp = profile["mouseconfig"]["mousemain"]["random"];
  EXPECT_NE(stamp, 0);
  EXPECT_EQ(mouse["stamp"], stamp);
  EXPECT_EQ(mouse["currentProfile"], profile["mouseconfig"]["mousemain"]["curporfile"]);
  EXPECT_EQ(mouse["dpi"]["current"], profile["mouseconfig"]["mouseadv"]["cruseldpi"]);
}

// Every Ctl call is a new process, so a valid dump here shows the emulated mouse's memory outlives
// the run that wrote it.
TEST_F(CtlApplyTest, EmulatedMouseRemembersWhatTheLastRunWrote) {
  ASSERT_EQ(Ctl(root_.path(), "--simulate=gm1 apply").status, 0);
  const int stamp = StoredProfile()["mouseconfig"]["mousemain"]["random"];
  CtlRun later = Ctl(root_.path(), "--simulate=gm1 dump");
  ASSERT_EQ(later.status, 0);
  json mouse = json::parse(later.out, nullptr, false);
  EXPECT_TRUE(mouse["valid"].get<bool>()) << later.out;
  EXPECT_EQ(mouse["stamp"], stamp);
  // The next apply finds its stamp in the mouse and has nothing to write.
  CtlRun again = Ctl(root_.path(), "--simulate=gm1 stamp");
  EXPECT_NE(again.out.find(std::to_string(stamp)), std::string::npos) << again.out;

  // --simulate-fresh starts from an empty mouse, which dumps as not valid.
  CtlRun fresh = Ctl(root_.path(), "--simulate=gm1 --simulate-fresh dump");
  ASSERT_EQ(fresh.status, 0);
  EXPECT_FALSE(json::parse(fresh.out)["valid"].get<bool>()) << fresh.out;
  // A fresh start leaves the remembered memory alone until the mouse saves.
  EXPECT_TRUE(json::parse(Ctl(root_.path(), "--simulate=gm1 dump").out)["valid"].get<bool>());
}

// The image is built from the stored profile with no mouse involved. Keys are four-digit hex
// strings such as "0x007F", and not every address appears.
TEST_F(CtlApplyTest, ImageIsWrittenAsAddressToByte) {
  ASSERT_EQ(Ctl(root_.path(), "--simulate=gm1 list").status, 0);  // seeds the data root
  std::string out = root_ / "image.json";
  CtlRun run = Ctl(root_.path(), "image --folder MouseA --out '" + out + "'");
  ASSERT_EQ(run.status, 0) << run.out;
  std::string text;
  ASSERT_TRUE(pelmora::platform::ReadFile(out, text));
  json image = json::parse(text, nullptr, false);
  ASSERT_TRUE(image.is_object());
  EXPECT_EQ(image["0x0000"], 0x5A);
  EXPECT_EQ(image["0x007F"], 2);
  EXPECT_TRUE(image.contains("0x0F80"));
  EXPECT_FALSE(image.contains("0x0002"));
}

// A folder with "..", an unknown option after apply and a dump without --simulate each end with
// status 2. A fresh gm2 dumps as not valid.
TEST_F(CtlApplyTest, BadArgumentsAndAFreshMouse) {
  EXPECT_EQ(Ctl(root_.path(), "image --folder ../MouseA").status, 2);
  EXPECT_EQ(Ctl(root_.path(), "--simulate apply --bogus").status, 2);
  EXPECT_EQ(Ctl(root_.path(), "dump").status, 2);
  CtlRun fresh = Ctl(root_.path(), "--simulate=gm2 dump");
  ASSERT_EQ(fresh.status, 0);
  EXPECT_FALSE(json::parse(fresh.out)["valid"].get<bool>());
}

// Start addresses of the blocks programmed (sub-op 0x09) in a trace file.
std::vector<int> ProgrammedBlocks(const std::string& traceFile) {
  std::string text;
  EXPECT_TRUE(pelmora::platform::ReadFile(traceFile, text));
  std::vector<int> starts;
  std::istringstream lines(text);
  std::string micros, dir;
  unsigned b[8];
  std::string line;
  while (std::getline(lines, line)) {
    // The first word of each line is skipped, and a line counts only if all eight hex bytes parse
    // with 0x18 and 0x09 in bytes 1 and 2. The address is little-endian in bytes 4 and 5, so "set
    // 07 18 09 00 80 0F 00 00" gives 0x0F80.
    if (std::sscanf(line.c_str(), "%*s set %x %x %x %x %x %x %x %x", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5],
                    &b[6], &b[7]) == 8 &&
        b[1] == 0x18 && b[2] == 0x09)
      starts.push_back(static_cast<int>(b[4] | b[5] << 8));
  }
  return starts;
}

// Both standard output and error.
CtlRun CtlAll(const std::string& dataDir, const std::string& args) {
  // Like Ctl but with error output merged, for the tests that look for failure messages.
  return pelmora::testing::RunShell(std::string(PELMORACTL) + " --data-dir '" + dataDir + "' " + args +
                                    " 2>&1");
}

TEST_F(CtlApplyTest, ASecondApplyWritesOnlyTheChangedDpiAndTheStamp) {
  ASSERT_EQ(Ctl(root_.path(), "--simulate=gm1 --simulate-fresh apply").status, 0);
  // One DPI value changed in the file, by hand: the stamp stays as it was.
  json profile = StoredProfile();
  auto& level = profile["mouseconfig"]["mouseadv"]["ctrl_MouseAdv_Dpi1"];
  // Switching between 7 and 8 guarantees the new value differs from whatever the file held.
  level[1] = level[1].get<int>() == 7 ? 8 : 7;
  ASSERT_TRUE(pelmora::platform::WriteFileAtomic(root_ / "res/DodazAzev/MouseA/Config/MouseConfig.json",
                                                 profile.dump(4)));
  const std::string trace = root_ / "trace.txt";
  // The trace of this partial write is what ProgrammedBlocks reads below: exactly the changed gear
  // byte, then the stamp block.
  CtlRun second = Ctl(root_.path(), "--simulate=gm1 --trace '" + trace + "' apply --then-dump");
  ASSERT_EQ(second.status, 0) << second.out;
  // Gears of levels 0 and 1 share byte 21.
  EXPECT_EQ(ProgrammedBlocks(trace), (std::vector<int>{21, 0x0F80}));
  json written = json::parse(second.out, nullptr, false);
  ASSERT_TRUE(written.is_object()) << second.out;
  // The dumped stamp still equals the file's, which the hand edit left alone.
  EXPECT_EQ(written["stamp"], StoredProfile()["mouseconfig"]["mousemain"]["random"]);

  // The same profile written whole into a mouse that never held the first.
  pelmora::testing::TempDir other;
  ASSERT_EQ(Ctl(other.path(), "--simulate=gm1 list").status, 0);  // seeds the data root
  ASSERT_TRUE(pelmora::platform::WriteFileAtomic(other / "res/DodazAzev/MouseA/Config/MouseConfig.json",
                                                 StoredProfile().dump(4)));
  // --force writes the whole profile even though the fresh mouse holds nothing; its dump must
  // equal the partial write's dump in every field.
  CtlRun whole = Ctl(other.path(), "--simulate=gm1 --simulate-fresh apply --force --then-dump");
  ASSERT_EQ(whole.status, 0) << whole.out;
  json full = json::parse(whole.out, nullptr, false);
  ASSERT_TRUE(full.is_object());
  // Only the stamp is left out of the comparison.
  written.erase("stamp");
  full.erase("stamp");
  EXPECT_EQ(written, full);
}

// With --verify, success prints "verified". A corrupting fault at 0x1E names the address as 0x001E
// with status 1, an unplug fault gives status 1 with its message, and an unknown fault spec is
// refused with status 2.
TEST_F(CtlApplyTest, VerifiedApplyAndFailuresThatSayWhy) {
  CtlRun ok = CtlAll(root_.path(), "--simulate=gm1 --simulate-fresh apply --verify");
  EXPECT_EQ(ok.status, 0) << ok.out;
  EXPECT_NE(ok.out.find("verified"), std::string::npos) << ok.out;

  CtlRun corrupt =
      CtlAll(root_.path(), "--simulate=gm1 --simulate-fault corrupt=0x1E apply --force --verify");
  EXPECT_EQ(corrupt.status, 1);
  EXPECT_NE(corrupt.out.find("0x001E"), std::string::npos) << corrupt.out;

  CtlRun unplug = CtlAll(root_.path(), "--simulate=gm1 --simulate-fault unplug-after=100 apply --force");
  EXPECT_EQ(unplug.status, 1);
  EXPECT_NE(unplug.out.find("apply failed: mouse unplugged"), std::string::npos) << unplug.out;

  CtlRun refused = CtlAll(root_.path(), "--simulate=gm1 --simulate-fault warp=1 apply");
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.out.find("unknown fault 'warp=1'"), std::string::npos) << refused.out;
}

}  // namespace
