/*
 * Runs the pelmoractl profile command against a temporary data root. The root holds copies of the
 * shipped MouseA folder, the language texts and PUBG.json, plus an empty macro data folder. The
 * fixture overwrites DeviceFeature.ini with a model of four buttons and four DPI gears, and Run
 * calls CmdProfile with stdout and stderr captured. One test checks what "show" prints for
 * assignments, DPI levels and lighting; the other checks the exit codes for bad arguments.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "../../tools/pelmoractl/commands.h"
#include "macro/macro_library.h"
#include "platform/atomic_file.h"
#include "profile/mouse_config.h"
#include "support/temp_dir.h"

namespace pelmora::profile {
namespace {

namespace fs = std::filesystem;

class CmdProfileTest : public ::testing::Test {
 protected:
  CmdProfileTest() {
    const fs::path src = fs::path(PELMORA_SOURCE_DIR) / "res/DodazAzev";
    const fs::path dst = fs::path(dir_.path()) / "res/DodazAzev";
    fs::create_directories(dst);
    fs::copy(src / "MouseA", dst / "MouseA", fs::copy_options::recursive);
    fs::copy(src / "Language", dst / "Language", fs::copy_options::recursive);
    fs::copy_file(src / "PUBG.json", dst / "PUBG.json");
    fs::create_directories(dir_ / "res/MacroDock/MacroData");
    // KeyNum=4 limits the listing to buttons 0 to 3, and the four gears give 800 for gear 2. A
    // level set to gear 16 has no value here and shows "?".
    EXPECT_TRUE(platform::WriteFileAtomic(dir_ / "res/DodazAzev/MouseA/Config/DeviceFeature.ini",
                                          "[Init]\nMouseName=TRV_OKA-GM1\n[KEYMAP]\nKeyNum=4\n"
                                          "[Chip]\nDPI_GEAR_NUM=4\n1=400\n2=800\n3=1200\n4=1600\n"));
  }

  // Stderr always lands in err_ so a failing assertion can print it; stdout goes to out only when
  // a pointer is given.
  int Run(std::vector<std::string> args, std::string* out = nullptr) {
    ctl::Context ctx;
    ctx.dataRoot = dir_.path();
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int code = ctl::CmdProfile(ctx, args);
    const std::string o = ::testing::internal::GetCapturedStdout();
    err_ = ::testing::internal::GetCapturedStderr();
    if (out) *out = o;
    return code;
  }

  testing::TempDir dir_;
  std::string err_;
};

TEST_F(CmdProfileTest, ShowsAssignmentsDpiAndLightingWithNames) {
  macro::MacroLibrary library(macro::LibraryPaths::Under(dir_.path()));
  ASSERT_EQ(library.AddGroup(u"FPS", -1), 0);
  ASSERT_EQ(library.AddMacro(0, -1, u"Burst 三连"), 0);
  const std::string folder = dir_ / "res/DodazAzev/MouseA";
  MouseConfig config;
  config.soundWaveOffered = true;
  ASSERT_EQ(config.Load(folder), LoadResult::Loaded);
  // Button 2 of profile 0 points at the real macro and shows as "M:" plus its name; button 3 of
  // profile 1 points at guids that match nothing and shows as Macro_Null.
  KeyBinding& b = config.profiles[0]["btn_MouseKey_Click2"];
  b.keyValue = 50;
  b.grpGuid = library.groups()[0].guid;
  b.macGuid = library.groups()[0].macros[0].guid;
  KeyBinding& gone = config.profiles[1]["btn_MouseKey_Click3"];
  gone.keyValue = 50;
  gone.grpGuid = gone.macGuid = "deleted";
  // The command reads the profile from disk, so the edits must be saved first.
  ASSERT_TRUE(config.Save(MouseConfig::ProfilePath(folder)));

  std::string out;
  ASSERT_EQ(Run({"show", "--folder", "MouseA"}, &out), ctl::kExitOk) << err_;
  for (const char* expected :
       {"Model: TRV_OKA-GM1", "button 0  code 1    Left Click", "button 2  code 50   M:Burst 三连",
        "button 3  code 50   Macro_Null", "level 1  on  gear 2  800", "level 6  on  gear 16 ?",
        "mode 1 (led_mode_breath)"})
    EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
  EXPECT_EQ(out.find("button 4 "), std::string::npos) << "only the model's four buttons";
}

// A missing or unknown subcommand, a missing folder, a folder that climbs out or holds a
// separator, and "--device" are usage errors. A well-formed folder that does not exist is a plain
// failure.
TEST_F(CmdProfileTest, RefusesBadArguments) {
  struct Case {
    std::vector<std::string> args;
    int code;
  } cases[] = {{{}, ctl::kExitUsage},
               {{"list"}, ctl::kExitUsage},
               {{"show"}, ctl::kExitUsage},
               {{"show", "--folder", "../MouseA"}, ctl::kExitUsage},
               {{"show", "--folder", "Mouse/A"}, ctl::kExitUsage},
               {{"show", "--device", "1"}, ctl::kExitUsage},
               {{"show", "--folder", "MouseZ"}, ctl::kExitFailure}};
  for (const Case& c : cases) EXPECT_EQ(Run(c.args), c.code) << (c.args.empty() ? "" : c.args.back());
}

}  // namespace
}  // namespace pelmora::profile
