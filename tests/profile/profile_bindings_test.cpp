// The listener's bindings of a selected mouse, read from its stored profile
// and the macro stores of a data root.

#include "profile/profile_bindings.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "macro/macro_library.h"
#include "platform/atomic_file.h"
#include "profile/mouse_config.h"
#include "support/temp_dir.h"

namespace pelmora::profile {
namespace {

namespace fs = std::filesystem;

class ProfileBindingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path shipped = fs::path(PELMORA_SOURCE_DIR) / "res/DodazAzev";
    fs::create_directories(dir_ / "res/DodazAzev");
    fs::copy(shipped / "MouseA", folder_, fs::copy_options::recursive);
    for (const char* list : {"ShortCutMac.json", "CustomMac.json", "PUBG.json"})
      fs::copy_file(shipped / list, dir_ / ("res/DodazAzev/" + std::string(list)));
    fs::create_directories(dir_ / "res/MacroDock/MacroData");
  }

  // A library macro saved in the data root; returns its group and macro ids.
  std::pair<std::string, std::string> StoreLibraryMacro(const macro::MacroRecord& record) {
    macro::MacroLibrary library(macro::LibraryPaths::Under(dir_.path()));
    int g = library.AddGroup(u"Group", -1);
    int m = library.AddMacro(g, -1, u"Macro");
    EXPECT_TRUE(library.OpenMacro(g, m));
    library.working() = record;
    EXPECT_TRUE(library.StoreWorkingRecord(g, m));
    EXPECT_TRUE(library.Save());
    return {library.groups()[g].guid, library.groups()[g].macros[m].guid};
  }

  testing::TempDir dir_;
  const std::string folder_ = dir_ / "res/DodazAzev/MouseA";
};

macro::MacroRecord ThreeKeys() {
  macro::MacroRecord r;
  r.rptType = 2;
  r.macRpt = 3;
  for (uint8_t u : {4, 5, 6}) {
    r.SetEvent(r.num++, {1, u, 0, 0, 25});
    r.SetEvent(r.num++, {2, u, 0, 0, 25});
  }
  return r;
}

TEST_F(ProfileBindingsTest, ButtonBoundToALibraryMacroPlaysIt) {
  const macro::MacroRecord record = ThreeKeys();
  const auto [grp, mac] = StoreLibraryMacro(record);

  MouseConfig config;
  ASSERT_EQ(config.Load(folder_), LoadResult::Loaded);
  config.curporfile = 2;
  KeyBinding& b = config.profiles[2][ButtonName(3)];
  b.keyValue = 50;
  b.grpGuid = grp;
  b.macGuid = mac;
  // The same button in another profile is not what the listener sees.
  config.profiles[0][ButtonName(3)].keyValue = 7;
  ASSERT_TRUE(config.Save(MouseConfig::ProfilePath(folder_)));

  ProfileBindings bindings(dir_.path());
  EXPECT_FALSE(bindings.Assignment(0, 3));  // nothing selected yet
  bindings.Reload(0, folder_);

  auto a = bindings.Assignment(0, 3);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->keyValue, 50);
  EXPECT_EQ(a->LeftValEn, 0);
  auto played = bindings.Record(0, 3, *a);
  ASSERT_TRUE(played);
  EXPECT_EQ(*played, record);
  // The listener's other path passes only the code: the identifiers still come from the profile.
  EXPECT_EQ(bindings.Record(0, 3, device::ButtonAssignment{50, 0}), record);

  // A shortcut code plays the shipped list's entry; another row has no bindings.
  auto shortcut = bindings.Record(0, 3, device::ButtonAssignment{41, 0});
  ASSERT_TRUE(shortcut);
  EXPECT_GT(shortcut->num, 0);
  EXPECT_NE(*shortcut, record);
  EXPECT_FALSE(bindings.Assignment(1, 3));
  EXPECT_FALSE(bindings.Record(1, 3, *a));

  // A profile that became unreadable leaves the buttons unassigned after the next selection.
  ASSERT_TRUE(platform::WriteFileAtomic(MouseConfig::ProfilePath(folder_), "{ broken"));
  bindings.Reload(0, folder_);
  EXPECT_FALSE(bindings.Assignment(0, 3));
  EXPECT_FALSE(bindings.Record(0, 3, *a));
}

// A load on the loader thread and a later one on the caller's: the later
// one stays, whichever finishes first.
TEST_F(ProfileBindingsTest, TheLoadAskedForLastStays) {
  ProfileBindings bindings(dir_.path());
  for (int round = 0; round < 20; ++round) {
    bindings.ReloadLater(1, folder_);
    bindings.Reload(2, folder_);
    bindings.WaitLoaded();
    EXPECT_FALSE(bindings.Assignment(1, 0)) << round;
    ASSERT_TRUE(bindings.Assignment(2, 0)) << round;
  }
  bindings.ReloadLater(3, folder_);
  bindings.WaitLoaded();
  EXPECT_TRUE(bindings.Assignment(3, 0));
}

TEST_F(ProfileBindingsTest, MacroGoneFromTheLibraryIsNotFound) {
  StoreLibraryMacro(ThreeKeys());
  MouseConfig config;
  ASSERT_EQ(config.Load(folder_), LoadResult::Loaded);
  KeyBinding& b = config.profiles[config.curporfile][ButtonName(1)];
  b.keyValue = 50;
  b.grpGuid = "no such group";
  b.macGuid = "no such macro";
  ASSERT_TRUE(config.Save(MouseConfig::ProfilePath(folder_)));

  ProfileBindings bindings(dir_.path());
  bindings.Reload(4, folder_);
  ASSERT_TRUE(bindings.Assignment(4, 1));
  EXPECT_FALSE(bindings.Record(4, 1, *bindings.Assignment(4, 1)));
}

}  // namespace
}  // namespace pelmora::profile
