// A stored profile with every kind of macro assignment, handed over as the
// mouse page does and read back from the mouse.

#include "apply/apply_fixture.h"
#include "profile/apply_state.h"
#include "support/temp_dir.h"

namespace pelmora::device {
namespace {

using nlohmann::json;

// Builds a record with two events per usage, state 1 then state 2, each ending in 30. num serves
// as both the next index and the final count, so Keys(0, {4, 5, 6}) ends with num 6.
macro::MacroRecord Keys(uint8_t rptType, std::initializer_list<uint8_t> usages) {
  macro::MacroRecord r;
  r.rptType = rptType;
  r.macRpt = 2;
  for (uint8_t u : usages) {
    r.SetEvent(r.num++, {1, u, 0, 0, 30});
    r.SetEvent(r.num++, {2, u, 0, 0, 30});
  }
  return r;
}

macro::MacroEntry Entry(const std::string& guid, macro::MacroRecord record) {
  macro::MacroEntry e;
  e.guid = guid;
  e.record = record;
  return e;
}

// Collects the codes of state-1 events only, so a record built by Keys reads back as its usage
// list, e.g. {4, 5, 6}. An event without a state field counts as 0 and is skipped.
std::vector<int> Usages(const json& macro) {
  std::vector<int> out;
  for (const json& e : macro["events"])
    if (e.value("state", 0) == 1) out.push_back(e["code"]);
  return out;
}

TEST_F(ApplyTest, StoredProfileWithEveryMacroKindReachesTheMouse) {
  testing::TempDir dir;
  macro::MacroLibrary library(macro::LibraryPaths::Under(dir.path()));
  int g = library.AddGroup(u"Group", -1);
  int m = library.AddMacro(g, -1, u"Macro");
  ASSERT_GE(g, 0);
  ASSERT_GE(m, 0);
  ASSERT_TRUE(library.OpenMacro(g, m));
  // The working record is filled after OpenMacro and stored, so the group and macro guids taken
  // below name a record that plays 4, 5 and 6.
  library.working() = Keys(0, {4, 5, 6});
  ASSERT_TRUE(library.StoreWorkingRecord(g, m));
  const std::string grp = library.groups()[g].guid, mac = library.groups()[g].macros[m].guid;

  macro::MacroList shortcuts(dir / "ShortCutMac.json"), custom(dir / "CustomMac.json"),
      guns(dir / "PUBG.json");
  shortcuts.entries() = {Entry("S0", Keys(0, {30})), Entry("S1", Keys(0, {31}))};
  custom.entries() = {Entry("C0", Keys(0, {40}))};
  guns.entries() = {Entry("G0", Keys(2, {50})), Entry("G1", Keys(0, {51}))};
  profile::ComboMacros combos;
  // Set accepts the entry under 2 and 4; it is the macro expected later in slot 4 of profile 2,
  // where button 3 names K24.
  ASSERT_TRUE(combos.Set(2, 4, Entry("K24", Keys(0, {224, 7}))));
  profile::MacroSources sources{&library, &shortcuts, &custom, &guns, &combos};

  DeviceFeature feature;
  // Button j drives slot j + 1, so button 0 lands in slot 1 and button 6 in slot 7; the
  // expectations below rely on this mapping.
  for (int j = 0; j < 12; ++j) feature.KeyMap[j] = j + 1;
  profile::MouseConfig config;
  config.curporfile = 2;
  auto bind = [&](int p, int button, int value, std::string grpGuid = {}, std::string macGuid = {}) {
    profile::KeyBinding& b = config.profiles[p][profile::ButtonName(button)];
    b.keyValue = value;
    b.grpGuid = std::move(grpGuid);
    b.macGuid = std::move(macGuid);
  };
  bind(0, 0, 50, grp, mac);    // library macro
  bind(1, 1, 41);              // second shortcut macro
  bind(2, 3, 100, "", "K24");  // the combination of slot 4
  bind(3, 2, 151, "", "G0");   // gun stored by identifier: G0, repeats while held
  bind(3, 5, 8);               // kept as 60: the first custom macro
  bind(0, 6, 50, grp, "no such macro");

  ApplyState settings = profile::ToApplyState(config, feature, sources, false);
  ASSERT_TRUE(Apply(settings).ok());
  json d = Decoded();
  EXPECT_EQ(d["currentProfile"], 2);

  // One row per binding: profile, one-based slot, the code in the key table, the usages its macro
  // must play and its header. Only G0, whose record has rptType 2, expects header 1.
  struct Expect {
    int profile, slot, code;
    std::vector<int> usages;
    int header;
  };
  for (const Expect& e :
       {Expect{0, 1, 13, {4, 5, 6}, 2}, Expect{1, 2, 13, {31}, 2}, Expect{2, 4, 13, {224, 7}, 2},
        Expect{3, 3, 31, {50}, 1}, Expect{3, 6, 13, {40}, 2}}) {
    SCOPED_TRACE(::testing::Message() << "profile " << e.profile << " slot " << e.slot);
    // The key table is zero-based, so slot s is read at index s - 1.
    EXPECT_EQ(d["profiles"][e.profile]["keys"][e.slot - 1]["code"], e.code);
    const json* found = nullptr;
    // If several perKey entries share the slot, the last one is checked; none at all stops this
    // row.
    for (const json& entry : d["profiles"][e.profile]["perKey"])
      if (entry["slot"] == e.slot) found = &entry;
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(Usages((*found)["macro"]), e.usages);
    EXPECT_EQ((*found)["macro"]["header"], e.header);
  }
  // A library macro that cannot be found is played by nobody: code 0.
  EXPECT_EQ(d["profiles"][0]["keys"][6]["code"], 0);
}

// Buttons 2 to 4 get 20, 21 and 22, but only button 2 keeps a usable slot (3). So only the byte at
// 8 + 2 is written, and the two after it stay 0.
TEST_F(ApplyTest, ButtonsWithoutASlotLeaveTheKeyTableAlone) {
  DeviceFeature feature;
  for (int j = 0; j < 12; ++j) feature.KeyMap[j] = j + 1;
  feature.KeyMap[3] = 0;   // button 3 drives no key
  feature.KeyMap[4] = 15;  // no such slot
  profile::MouseConfig config;
  for (int j = 2; j <= 4; ++j) config.profiles[0][profile::ButtonName(j)].keyValue = 18 + j;
  // Passing {} gives no macro sources, which is enough here because no binding names a macro.
  ASSERT_TRUE(Apply(profile::ToApplyState(config, feature, {}, false)).ok());
  EXPECT_EQ(At(8 + 2), 20);
  EXPECT_EQ(At(8 + 3), 0);
  EXPECT_EQ(At(8 + 4), 0);
}

}  // namespace
}  // namespace pelmora::device
