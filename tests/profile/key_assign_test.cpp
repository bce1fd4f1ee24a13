/*
 * Checks KeyAssigner, which turns a selection in the key popup into the binding of one button in
 * the current profile. The fixture builds a temporary library of two groups with two macros each
 * and loads the shipped key names and gun list. It gives buttons 0 to 9 device keys 1 to 10 and
 * starts the config on profile 1 with every binding at its default. Assign changes a binding's
 * code, text and guids, the library's bind counters, the combination store and gun records. Open
 * reads a binding back into popup state, while FixDanglingMacros and RebuildMacroUsage reconcile
 * bindings with what the library and lists still hold.
 */
#include "profile/key_assign.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "device/capability.h"
#include "macro/macro_library.h"
#include "macro/macro_list.h"
#include "macro/text.h"
#include "profile/combo_macros.h"
#include "profile/key_names.h"
#include "profile/mouse_config.h"
#include "support/temp_dir.h"

namespace pelmora::profile {
namespace {

namespace fs = std::filesystem;

class KeyAssignTest : public ::testing::Test {
 protected:
  // dir_ and paths_ are declared before library_, so both exist when the library is built from
  // them.
  KeyAssignTest() : paths_(macro::LibraryPaths::Under(dir_.path())), library_(paths_) {
    fs::create_directories(dir_ / "res/MacroDock/MacroData");
    const std::string res = std::string(PELMORA_SOURCE_DIR) + "/res/DodazAzev/";
    EXPECT_TRUE(names_.Load(res + "Language/LanguageText.json"));
    EXPECT_EQ(guns_.Load(), macro::LoadStatus::kLoaded);
    // KeyDefault is i + 1, so button n's factory code is n + 1: button 4 defaults to 5 and button
    // 7 to 8.
    for (int i = 0; i < device::kCapabilityButtons; ++i) {
      feature_.KeyMap[i] = i < 10 ? i + 1 : 0;  // buttons 10 and 11 drive no device key
      feature_.KeyDefault[i] = i + 1;
    }
    // Two groups of two macros.
    for (int g = 0; g < 2; ++g) {
      // The expected indexes show group g landing at index g, with Fire as macro 0 and the spray
      // macro as macro 1 in each group.
      EXPECT_EQ(library_.AddGroup(u"Group", g - 1), g);
      EXPECT_EQ(library_.AddMacro(g, -1, u"Fire"), 0);
      EXPECT_EQ(library_.AddMacro(g, 0, u"连发 Spray"), 1);
    }
    // Profile 1 is current, so Assign writes there and Button reads it by default.
    config_.curporfile = 1;
    config_.RefreshKeyTexts(names_, feature_);
    for (auto& profile : config_.profiles)
      for (auto& [name, b] : profile) b.keyValue = b.defaultValue;  // as a shipped profile holds them
    // The second refresh makes each text follow the keyValue just copied from defaultValue.
    config_.RefreshKeyTexts(names_, feature_);
  }

  const KeyBinding& Button(int n, int profile = 1) { return config_.profiles[profile][ButtonName(n)]; }
  uint32_t BindKeys(int g, int m) { return library_.groups()[g].macros[m].bindKeys; }
  Selection MacroSel(int g, int m) {
    Selection s;
    s.category = Category::Macro;
    s.group = g;
    s.macro = m;
    return s;
  }
  Selection ListSel(Category c, const std::string& item) {
    Selection s;
    s.category = c;
    s.itemName = item;
    return s;
  }
  MacroSources Sources(bool withLibrary = true) {
    // A null library stands for a library that is not at hand, and FixDanglingMacros must then
    // keep its macros.
    return {.library = withLibrary ? &library_ : nullptr, .guns = &guns_, .combos = &combos_};
  }

  testing::TempDir dir_;
  macro::LibraryPaths paths_;
  macro::MacroLibrary library_;
  KeyNameTable names_;
  macro::MacroList guns_{std::string(PELMORA_SOURCE_DIR) + "/res/DodazAzev/PUBG.json"};
  ComboMacros combos_;
  device::DeviceFeature feature_;
  MouseConfig config_;
  // Declared last, so every member it refers to is already built.
  KeyAssigner assigner_{config_, names_, feature_, &library_, guns_, combos_};
};

TEST_F(KeyAssignTest, PlainListItemsGiveTheirCodeAndName) {
  struct Case {
    Category category;
    const char* item;
    int code;
    const char* text;
  } cases[] = {
      {Category::Mouse, "mkey_itm_02_RightClick", 2, "Right Click"},
      {Category::ShortCut, "mkey_itm_46_SwitchWindow", 46, "Alt+Tab"},
      {Category::Media, "mkey_itm_32_VolumeUp", 32, "Volume +"},
      {Category::DPI, "mkey_itm_12_DpiDown", 12, "DPI -"},
      {Category::Mode, "mkey_itm_23_ProfileLoop", 23, "Profile Loop"},
      {Category::Led, "mkey_itm_21_LedMode", 21, "LED Mode"},
      {Category::Mouse, "mkey_itm_60_CustomMacro", 60, "Custom Macro"},
      {Category::Mouse, "mkey_itm_77_Nothing", 77, "Unknown Key"},  // stored all the same
  };
  for (const Case& c : cases) {
    // Each item's code comes from its name and its text from the names table. Code 77 has no name
    // yet is stored with "Unknown Key", and profile 0's button 4 keeps its default of 5.
    ASSERT_TRUE(assigner_.Assign(4, ListSel(c.category, c.item))) << c.item;
    EXPECT_EQ(Button(4).keyValue, c.code) << c.item;
    EXPECT_EQ(Button(4).text, c.text) << c.item;
    EXPECT_EQ(Button(4, 0).keyValue, 5) << "other profiles stay";
  }
  // A name without a code is refused, and the previous 77 stays.
  EXPECT_FALSE(assigner_.Assign(4, ListSel(Category::Mouse, "mkey_itm_xx")));
  EXPECT_EQ(Button(4).keyValue, 77);
  // Button 13 is refused, and so is any button once the current profile is 4.
  EXPECT_FALSE(assigner_.Assign(13, ListSel(Category::Mouse, "mkey_itm_01_LeftClick")));
  config_.curporfile = 4;
  EXPECT_FALSE(assigner_.Assign(4, ListSel(Category::Mouse, "mkey_itm_01_LeftClick")));
}

TEST_F(KeyAssignTest, MacroBindCountersFollowTheButton) {
  // bindKeys counts the buttons bound to a macro, so assigning one button takes it to 1.
  ASSERT_TRUE(assigner_.Assign(0, MacroSel(0, 1)));
  EXPECT_EQ(Button(0).keyValue, kCodeMacro);
  EXPECT_EQ(Button(0).text, "M:连发 Spray");
  EXPECT_EQ(Button(0).grpGuid, library_.groups()[0].guid);
  EXPECT_EQ(Button(0).macGuid, library_.groups()[0].macros[1].guid);
  EXPECT_EQ(BindKeys(0, 1), 1u);

  ASSERT_TRUE(assigner_.Assign(0, MacroSel(0, 1)));  // the same macro again
  EXPECT_EQ(BindKeys(0, 1), 1u);

  ASSERT_TRUE(assigner_.Assign(1, MacroSel(0, 1)));  // a second button
  EXPECT_EQ(BindKeys(0, 1), 2u);

  // Moving button 0 to another macro takes one from the old count and adds one to the new.
  ASSERT_TRUE(assigner_.Assign(0, MacroSel(1, 0)));  // another macro
  EXPECT_EQ(BindKeys(0, 1), 1u);
  EXPECT_EQ(BindKeys(1, 0), 1u);

  // A list item unbinds the macro, lowers its count and clears both guids.
  ASSERT_TRUE(assigner_.Assign(0, ListSel(Category::Mouse, "mkey_itm_03_MiddleClick")));
  EXPECT_EQ(BindKeys(1, 0), 0u);
  EXPECT_TRUE(Button(0).grpGuid.empty());
  EXPECT_TRUE(Button(0).macGuid.empty());

  // A count already at 0 (a profile bound before the count was kept) stays 0.
  ASSERT_TRUE(assigner_.Assign(2, MacroSel(1, 1)));
  // The forced drop by 5 from a count of 1 must not wrap the unsigned count, so after the next
  // unbind it still reads 0.
  ASSERT_TRUE(library_.AdjustBindCount(library_.groups()[1].guid, library_.groups()[1].macros[1].guid, -5));
  ASSERT_TRUE(assigner_.Assign(2, ListSel(Category::DPI, "mkey_itm_06_DpiLoop")));
  EXPECT_EQ(BindKeys(1, 1), 0u);
}

TEST_F(KeyAssignTest, MacroWithoutSelectionAssignsNothing) {
  ASSERT_TRUE(assigner_.Assign(0, MacroSel(0, 0)));
  const KeyBinding before = Button(0);
  // A negative index, or one past the two groups or two macros, is refused, and the binding and
  // count stay as they were.
  for (auto [g, m] : {std::pair{-1, 0}, {0, -1}, {2, 0}, {0, 2}})
    EXPECT_FALSE(assigner_.Assign(0, MacroSel(g, m)));
  EXPECT_EQ(Button(0), before);
  EXPECT_EQ(BindKeys(0, 0), 1u);
}

TEST_F(KeyAssignTest, RecordedCombinationBuildsItsRecord) {
  ComboRecorder& rec = assigner_.recorder();
  rec.KeyDown(0x1D);  // L-Ctrl
  rec.KeyDown(0x2A);  // L-Shift
  rec.KeyDown(0x1E);  // A
  EXPECT_EQ(rec.Text(), "Ctrl+Shift+A");
  EXPECT_TRUE(rec.IsNew());

  Selection sel;
  sel.category = Category::Keyboard;
  // The Keyboard category takes the pending recording rather than anything in the selection.
  ASSERT_TRUE(assigner_.Assign(3, sel));
  EXPECT_EQ(Button(3).keyValue, kCodeCombination);
  EXPECT_EQ(Button(3).text, "'Ctrl+Shift+A'");
  EXPECT_TRUE(Button(3).grpGuid.empty());
  const macro::MacroEntry* combo = combos_.At(1, 4);  // button 3 drives key slot 4
  ASSERT_NE(combo, nullptr);
  // The binding finds its entry through the shared guid.
  EXPECT_EQ(combo->guid, Button(3).macGuid);
  EXPECT_EQ(macro::Utf16ToUtf8(combo->name), "Ctrl+Shift+A");
  const macro::MacroRecord& r = combo->record;
  EXPECT_EQ(r.num, 6);
  EXPECT_EQ(r.rptType, 0);
  EXPECT_EQ(r.macRpt, 1);
  // Presses of Ctrl, Shift and A come first, then their releases in the same order, each with a 20
  // ms delay.
  const uint8_t codes[] = {224, 225, 4, 224, 225, 4};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(r.macVal[i], codes[i]) << i;
    EXPECT_EQ(r.macSta[i], i < 3 ? 1 : 2) << i;
    EXPECT_EQ(r.macDly[i], 20) << i;
  }
  EXPECT_FALSE(rec.IsNew());

  // The recording is taken: a button without a combination of its own gets none.
  EXPECT_FALSE(assigner_.Assign(5, sel));
  // A button that drives no device key has nowhere to keep one.
  rec.KeyDown(0x1F);
  EXPECT_FALSE(assigner_.Assign(10, sel));

  // An empty code list still yields a record with num 1.
  EXPECT_EQ(ComboRecorder::BuildRecord({}).num, 1);
}

TEST(ComboRecorderTest, ReleasingTheKeysKeepsTheLastFullChord) {
  ComboRecorder rec;
  // Ctrl+Shift+A pressed and released: the chord stays to be confirmed.
  for (uint32_t scan : {0x1Du, 0x2Au, 0x1Eu}) rec.KeyDown(scan);
  for (uint32_t scan : {0x1Eu, 0x2Au, 0x1Du}) rec.KeyUp(scan);
  EXPECT_EQ(rec.Text(), "Ctrl+Shift+A");
  EXPECT_EQ(rec.Codes(), (std::vector<uint8_t>{224, 225, 4}));
  EXPECT_EQ(rec.BuildRecord().num, 6);

  // While a key is held, another main key replaces the main key.
  rec.KeyDown(0x1D);
  EXPECT_EQ(rec.Text(), "Ctrl");  // a new chord started
  rec.KeyDown(0x1E);
  rec.KeyUp(0x1E);
  // Pressing S while Ctrl is still held replaces the released A as the main key.
  rec.KeyDown(0x1F);
  EXPECT_EQ(rec.Text(), "Ctrl+S");
  rec.KeyUp(0x1F);
  rec.KeyUp(0x1D);
  EXPECT_EQ(rec.Text(), "Ctrl+S");
  rec.Clear();
  EXPECT_EQ(rec.Text(), "");
}

TEST_F(KeyAssignTest, GunEntriesAndTheirFourFields) {
  ASSERT_GE(guns_.entries().size(), 4u);
  Selection sel;
  sel.category = Category::Gun;
  sel.gunIndex = 0;
  sel.gun = ReadGunFields(guns_.entries()[0].record);
  ASSERT_TRUE(assigner_.Assign(6, sel));
  // Gun codes are 150 plus the entry's index, so entry 0 gives 150 and entry 3 gives 153; the text
  // is "C:" plus the entry's name.
  EXPECT_EQ(Button(6).keyValue, 150);
  EXPECT_EQ(Button(6).text, "C:" + macro::Utf16ToUtf8(guns_.entries()[0].name));
  EXPECT_EQ(Button(6).macGuid, guns_.entries()[0].guid);

  sel.gunIndex = 3;
  sel.gun = GunFields{0, 9, 12, 77};
  ASSERT_TRUE(assigner_.Assign(6, sel));
  EXPECT_EQ(Button(6).keyValue, 153);
  // Assign writes the selection's four fields into the gun entry's own record.
  EXPECT_EQ(ReadGunFields(guns_.entries()[3].record), (GunFields{0, 9, 12, 77}));
  sel.gun = GunFields{2, 500, 3, 40};  // fire mode: the repeat count is not editable
  ASSERT_TRUE(assigner_.Assign(6, sel));
  // In fire mode the second field keeps its earlier 9, while the others take the new 2, 3 and 40.
  EXPECT_EQ(ReadGunFields(guns_.entries()[3].record), (GunFields{2, 9, 3, 40}));

  // The digit after the option name's prefix becomes MacCorIndex, and a non-digit suffix is
  // refused.
  EXPECT_TRUE(assigner_.SelectGunColour(6, "opt_gunmaccor5", sel));
  EXPECT_EQ(Button(6).MacCorIndex, 5);
  EXPECT_FALSE(assigner_.SelectGunColour(6, "opt_gunmaccorX", sel));

  // An index equal to the entry count is refused, and the binding keeps 153.
  sel.gunIndex = static_cast<int>(guns_.entries().size());
  EXPECT_FALSE(assigner_.Assign(6, sel));
  EXPECT_EQ(Button(6).keyValue, 153);
}

TEST_F(KeyAssignTest, PopupOpensOnTheBinding) {
  PopupView v = assigner_.Open(7);  // default code 8 (Fire): mouse list
  EXPECT_EQ(v.tab, 0);
  EXPECT_EQ(v.list, KeyList::Mouse);
  EXPECT_EQ(v.item, "mkey_itm_08_Fire");

  ASSERT_TRUE(assigner_.Assign(7, ListSel(Category::DPI, "mkey_itm_12_DpiDown")));
  v = assigner_.Open(7);
  // A DPI item opens tab 4 on the DPI list with that item selected, matching the tab table for
  // code 12.
  EXPECT_EQ(v.tab, 4);
  EXPECT_EQ(v.list, KeyList::DPI);
  EXPECT_EQ(v.item, "mkey_itm_12_DpiDown");

  // LED on/off opens on the lighting list that holds it.
  ASSERT_TRUE(assigner_.Assign(7, ListSel(Category::Led, "mkey_itm_16_LedOnOff")));
  EXPECT_EQ(assigner_.Open(7).tab, 6);

  ASSERT_TRUE(assigner_.Assign(7, MacroSel(1, 1)));
  v = assigner_.Open(7);
  // A macro opens tab 2 with its group and macro indexes.
  EXPECT_EQ(v.tab, 2);
  EXPECT_EQ(v.macro, (std::pair{1, 1}));

  Selection gun;
  gun.category = Category::Gun;
  gun.gunIndex = 2;
  gun.gun = ReadGunFields(guns_.entries()[2].record);
  ASSERT_TRUE(assigner_.Assign(7, gun));
  ASSERT_TRUE(assigner_.SelectGunColour(7, "opt_gunmaccor4", gun));
  v = assigner_.Open(7);
  EXPECT_EQ(v.tab, 8);  // the gun tab, not the combination's
  EXPECT_EQ(v.gunIndex, 2);
  EXPECT_EQ(v.gun, gun.gun);
  EXPECT_EQ(v.gunColour, 4);
  config_.profiles[1][ButtonName(7)].macGuid = "no such gun";
  // A gun guid that matches no entry opens on entry 0.
  EXPECT_EQ(assigner_.Open(7).gunIndex, 0);
}

TEST_F(KeyAssignTest, LeftButtonMacroSwitchAndColours) {
  // With no macro selected, the switch stays off.
  LeftSwitchResult r = assigner_.ToggleLeftMacro(0, Selection{}, false);
  EXPECT_FALSE(r.on);
  EXPECT_EQ(Button(0).LeftValEn, 0);

  r = assigner_.ToggleLeftMacro(0, MacroSel(0, 0), false);
  EXPECT_TRUE(r.on);
  EXPECT_FALSE(r.showRandomDelayTip);
  EXPECT_EQ(Button(0).keyValue, kCodeMacro);
  // Turning the switch on binds the macro, counts one binding and marks the text with "C:" instead
  // of "M:".
  EXPECT_EQ(Button(0).text, "C:Fire");
  EXPECT_EQ(BindKeys(0, 0), 1u);
  // The colour options show only for button 0 while its switch is on.
  EXPECT_TRUE(KeyAssigner::LeftColourOptionsShown(Button(0), 0));
  EXPECT_FALSE(KeyAssigner::LeftColourOptionsShown(Button(0), 1));
  EXPECT_TRUE(assigner_.SelectLeftColour(0, "opt_leftmaccor6"));
  EXPECT_EQ(Button(0).MacCorIndex, 6);

  r = assigner_.ToggleLeftMacro(0, MacroSel(0, 0), false);
  EXPECT_FALSE(r.on);
  EXPECT_EQ(Button(0).text, "M:Fire");
  // Turning the switch off keeps the macro bound, so the count stays 1.
  EXPECT_EQ(BindKeys(0, 0), 1u);
  EXPECT_FALSE(KeyAssigner::LeftColourOptionsShown(Button(0), 0));

  // The last argument asks for the random-delay tip directly.
  EXPECT_TRUE(assigner_.ToggleLeftMacro(0, MacroSel(0, 0), true).showRandomDelayTip);
  // Setting group 0's macro 1 to click-until-release makes the tip come up when button 1 next
  // turns on.
  ASSERT_TRUE(library_.SetCycle(0, 1, macro::kClickUntilRelease, 1));
  assigner_.ToggleLeftMacro(1, MacroSel(0, 1), false);  // off -> on
  EXPECT_EQ(Button(1).LeftValEn, 1);
  assigner_.ToggleLeftMacro(1, MacroSel(0, 1), false);
  EXPECT_TRUE(assigner_.ToggleLeftMacro(1, MacroSel(0, 1), false).showRandomDelayTip);
}

// Each call below reverts one binding and returns 1.
TEST_F(KeyAssignTest, DanglingMacrosGoBackToTheFactoryCode) {
  ASSERT_TRUE(assigner_.Assign(0, MacroSel(0, 0)));
  ASSERT_TRUE(assigner_.Assign(1, MacroSel(1, 1)));
  Selection gun;
  gun.category = Category::Gun;
  gun.gunIndex = 1;
  ASSERT_TRUE(assigner_.Assign(2, gun));
  ASSERT_TRUE(assigner_.Assign(3, ListSel(Category::Mouse, "mkey_itm_60_CustomMacro")));
  config_.profiles[1][ButtonName(4)].keyValue = 100;  // a combination that was never stored
  config_.profiles[1][ButtonName(4)].macGuid = "gone";

  // Nothing gone yet: texts resolve, nothing reverts.
  EXPECT_EQ(FixDanglingMacros(config_, Sources(), names_), 1);
  // The never-stored combination on button 4 is the binding reverted, back to its factory code 5.
  EXPECT_EQ(Button(4).keyValue, 5);
  EXPECT_EQ(Button(4).text, "Forward");
  EXPECT_EQ(Button(0).text, "M:Fire");
  // Code 60 carries no macro reference and is left as it is.
  EXPECT_EQ(Button(3).keyValue, 60);

  ASSERT_TRUE(library_.DeleteMacro(0, 0));
  guns_.entries().erase(guns_.entries().begin() + 1);
  // Without the library at hand its macros are kept.
  EXPECT_EQ(FixDanglingMacros(config_, Sources(false), names_), 1);
  // With its gun entry erased, button 2 reverts to its factory code 3; the deleted macro on button
  // 0 is kept because no library was passed.
  EXPECT_EQ(Button(2).keyValue, 3);
  EXPECT_EQ(Button(2).text, "Middle Click");
  EXPECT_EQ(Button(0).keyValue, kCodeMacro);

  EXPECT_EQ(FixDanglingMacros(config_, Sources(), names_), 1);
  // With the library passed, button 0 reverts to code 1 and loses its group guid, while button 1's
  // macro still exists.
  EXPECT_EQ(Button(0).keyValue, 1);
  EXPECT_EQ(Button(0).text, "Left Click");
  EXPECT_TRUE(Button(0).grpGuid.empty());
  EXPECT_EQ(Button(1).text, "M:连发 Spray");
}

TEST_F(KeyAssignTest, MacroUsageIsRebuiltPerModel) {
  ASSERT_TRUE(assigner_.Assign(0, MacroSel(0, 1)));
  // Switching to profile 3 puts the next two bindings there.
  config_.curporfile = 3;
  ASSERT_TRUE(assigner_.Assign(9, MacroSel(0, 1)));
  ASSERT_TRUE(assigner_.Assign(2, MacroSel(1, 0)));
  const std::string g0 = library_.groups()[0].guid, m01 = library_.groups()[0].macros[1].guid;
  ASSERT_TRUE(library_.AddUsage(g0, m01, u"TRV_OKA-GM1", "MouseProfile2", "stale"));
  ASSERT_TRUE(library_.AddUsage(g0, m01, u"Other", "MouseProfile1", "Left Click"));

  // For this model the usage is rebuilt from the bindings: profiles 1 and 3 become "MouseProfile2"
  // and "MouseProfile4", each noted as "Macro", and the stale entry is dropped.
  config_.RebuildMacroUsage(library_, "TRV_OKA-GM1", names_);
  const auto& usage = library_.groups()[0].macros[1].usage;
  ASSERT_EQ(usage.count(u"TRV_OKA-GM1"), 1u);
  EXPECT_EQ(usage.at(u"TRV_OKA-GM1"),
            (macro::MacroUsage{{"MouseProfile2", "Macro"}, {"MouseProfile4", "Macro"}}));
  EXPECT_EQ(usage.at(u"Other").size(), 1u);  // other models keep theirs
  EXPECT_EQ(library_.groups()[1].macros[0].usage.at(u"TRV_OKA-GM1").size(), 1u);
  // Group 0's macro 0 is bound nowhere and ends with no usage.
  EXPECT_TRUE(library_.groups()[0].macros[0].usage.empty());

  ASSERT_TRUE(library_.RebuildDocument());
  macro::MacroLibrary reloaded(paths_);
  ASSERT_EQ(reloaded.Load(), macro::LoadStatus::kLoaded);
  EXPECT_EQ(reloaded.groups()[0].macros[1].usage, usage);
  // After saving and reloading, the usage and the count of two bindings (button 0 in profile 1,
  // button 9 in profile 3) survive.
  EXPECT_EQ(reloaded.groups()[0].macros[1].bindKeys, 2u);
}

}  // namespace
}  // namespace pelmora::profile
