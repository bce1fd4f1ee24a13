/*
 * Checks ComboMacros, which keeps one combination entry per profile and key slot and saves them to
 * a file under Config. Also checks that the shipped predefined macro lists load with well-formed
 * entries.
 */
#include "profile/combo_macros.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "macro/macro_list.h"
#include "macro/text.h"
#include "platform/atomic_file.h"
#include "profile/combo_recorder.h"
#include "support/temp_dir.h"

namespace pelmora::profile {
namespace {

namespace fs = std::filesystem;

// Builds an entry whose record comes from ComboRecorder::BuildRecord over the given usage codes,
// as a recorded combination would.
macro::MacroEntry Entry(const std::string& guid, const std::u16string& name, std::vector<uint8_t> codes) {
  macro::MacroEntry e;
  e.guid = guid;
  e.name = name;
  e.record = ComboRecorder::BuildRecord(codes);
  return e;
}

TEST(ComboMacros, SlotsPerProfileSurviveTheFile) {
  testing::TempDir dir;
  fs::create_directories(dir / "Config");
  ComboMacros combos;
  ASSERT_TRUE(combos.Set(0, 3, Entry("A-1", u"Ctrl+C", {224, 6})));
  ASSERT_TRUE(combos.Set(3, 14, Entry("B-2", u"Ctrl+Ä 中", {224, 4})));
  // Profile 4, slot 15 and slot 0 are refused, while profile 3 and slots 3 and 14 are accepted
  // above.
  EXPECT_FALSE(combos.Set(4, 1, Entry("x", u"x", {})));
  EXPECT_FALSE(combos.Set(0, 15, Entry("x", u"x", {})));
  EXPECT_FALSE(combos.Set(0, 0, Entry("x", u"x", {})));
  ASSERT_TRUE(combos.Save(dir.path()));

  ComboMacros loaded;
  ASSERT_EQ(loaded.Load(dir.path()), macro::LoadStatus::kLoaded);
  EXPECT_EQ(loaded.At(0, 1), nullptr);  // the gap before slot 3 holds no combination
  ASSERT_NE(loaded.At(0, 3), nullptr);
  EXPECT_EQ(*loaded.At(0, 3), *combos.At(0, 3));
  ASSERT_NE(loaded.At(3, 14), nullptr);
  EXPECT_EQ(loaded.At(3, 14)->name, u"Ctrl+Ä 中");
  EXPECT_EQ(loaded.At(1, 3), nullptr);
  // Equal JSON shows the round trip neither lost nor added an entry.
  EXPECT_EQ(loaded.ToJson(), combos.ToJson());
}

TEST(PredefinedLists, ShippedListsLoad) {
  const std::string res = std::string(PELMORA_SOURCE_DIR) + "/res/DodazAzev/";
  struct Case {
    const char* file;
    size_t atLeast;
  } cases[] = {{"ShortCutMac.json", 8}, {"CustomMac.json", 1}, {"PUBG.json", 4}};
  for (const Case& c : cases) {
    macro::MacroList list(res + c.file);
    ASSERT_EQ(list.Load(), macro::LoadStatus::kLoaded) << c.file;
    EXPECT_GE(list.entries().size(), c.atLeast) << c.file;
    for (const auto& e : list.entries()) {
      EXPECT_EQ(e.guid.size(), 36u) << c.file;
      EXPECT_GT(e.record.num, 0) << c.file;
      // Recount rebuilds the counters from the events, so a record it leaves unchanged already
      // held matching counters.
      auto counted = e.record;
      counted.Recount();
      EXPECT_EQ(counted, e.record) << c.file << " counters must match the events";
    }
  }
  // Gun entries carry the vertical move the popup edits in event 1.
  macro::MacroList guns(res + "PUBG.json");
  ASSERT_EQ(guns.Load(), macro::LoadStatus::kLoaded);
  for (const auto& e : guns.entries()) EXPECT_EQ(e.record.macVal[1], 246) << macro::Utf16ToUtf8(e.name);
}

}  // namespace
}  // namespace pelmora::profile
