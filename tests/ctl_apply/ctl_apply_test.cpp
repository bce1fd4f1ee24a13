// pelmoractl apply, image and dump as a user runs them.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "platform/atomic_file.h"
#include "support/shell.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

using CtlRun = pelmora::testing::ShellRun;

// Standard output only.
CtlRun Ctl(const std::string& dataDir, const std::string& args) {
  return pelmora::testing::RunShell(std::string(PELMORACTL) + " --data-dir '" + dataDir + "' " + args +
                                    " 2>/dev/null");
}

class CtlApplyTest : public ::testing::Test {
 protected:
  json StoredProfile() const {
    std::string text;
    EXPECT_TRUE(pelmora::platform::ReadFile(root_ / "res/DodazAzev/MouseA/Config/MouseConfig.json", text));
    return json::parse(text, nullptr, false);
  }
  pelmora::testing::TempDir root_;
};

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

  CtlRun fresh = Ctl(root_.path(), "--simulate=gm1 --simulate-fresh dump");
  ASSERT_EQ(fresh.status, 0);
  EXPECT_FALSE(json::parse(fresh.out)["valid"].get<bool>()) << fresh.out;
  // A fresh start leaves the remembered memory alone until the mouse saves.
  EXPECT_TRUE(json::parse(Ctl(root_.path(), "--simulate=gm1 dump").out)["valid"].get<bool>());
}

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

TEST_F(CtlApplyTest, BadArgumentsAndAFreshMouse) {
  EXPECT_EQ(Ctl(root_.path(), "image --folder ../MouseA").status, 2);
  EXPECT_EQ(Ctl(root_.path(), "--simulate apply --bogus").status, 2);
  EXPECT_EQ(Ctl(root_.path(), "dump").status, 2);
  CtlRun fresh = Ctl(root_.path(), "--simulate=gm2 dump");
  ASSERT_EQ(fresh.status, 0);
  EXPECT_FALSE(json::parse(fresh.out)["valid"].get<bool>());
}

}  // namespace
