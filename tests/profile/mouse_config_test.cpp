/*
 * Checks how MouseConfig turns into JSON and how it moves through its files. SampleConfig fills
 * every stored field with a distinct value. The layout tests render it with ToJson and DumpPretty
 * and compare golden fragments and key order. The file tests run Save, Load, ResetProfile,
 * ExportProfile and ImportProfile inside a fresh temporary folder that has a Config subfolder.
 * Those tests cover partial, mistyped and unreadable documents, setting a broken file aside before
 * the first rewrite, and a UTF-16 model name. The last tests cover RefreshKeyTexts and check that
 * each shipped profile already matches the written form byte for byte.
 */
#include "profile/mouse_config.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "device/capability.h"
#include "platform/atomic_file.h"
#include "profile/key_names.h"
#include "profile/model_name.h"
#include "support/temp_dir.h"

namespace pelmora::profile {
namespace {

namespace fs = std::filesystem;

// A model with a distinct value in every stored field.
MouseConfig SampleConfig() {
  // Each value is built from the profile and button index, so a swapped or shifted field shows up
  // as a mismatch in the tests below.
  MouseConfig m;
  m.ver = 7;
  m.curporfile = 2;
  m.randomNum = 65535;
  for (int p = 0; p < kProfileCount; ++p) {
    for (int b = 0; b < kButtonCount; ++b) {
      KeyBinding& k = m.profiles[p][ButtonName(b)];
      // For example, profile 2 and button 3 give 2 * 20 + 3 = 43, the value the fault test later
      // reads back from the file.
      k.keyValue = p * 20 + b;
      // For button 1 these give LeftValEn 1, 0, 1, 0 and MacCorIndex 1, 2, 3, 4 across the four
      // profiles, which is the golden leftMac fragment.
      k.LeftValEn = (p + b) % 2;
      k.MacCorIndex = (p + b) % 7;
      // Only button 3 carries GUIDs, so every other button keeps empty strings, as the golden
      // macro fragment shows for button 0.
      if (b == 3) {
        k.grpGuid = "0A1B2C3D-0000-4000-8000-00000000000" + std::to_string(p);
        k.macGuid = "FFEEDDCC-1111-4111-9111-11111111111" + std::to_string(p);
      }
    }
  }
  for (int n = 0; n < kDpiLevels; ++n)
    m.dpiLevels[n] = {n % 2, n + 1, 0xFF000000u + static_cast<uint32_t>(n)};
  // Slot enabled flags alternate starting at 1, and slot 6 gets colour 0xFFFFFF06, which the fault
  // test checks.
  for (int n = 0; n < kLedSlots; ++n) m.ledColors[n] = {1 - n % 2, 0xFFFFFF00u + static_cast<uint32_t>(n)};
  m.firevalue = 64;
  m.rateusbvalue = 3;
  m.cruseldpi = 5;
  m.curselmode = 11;
  m.brightnessvalue = 6;
  m.frequencyvalue = 2;
  m.issysmetry = true;
  m.directionsel = 1;
  m.BLedForCfgEn = 1;
  // With soundWaveOffered set, ToJson writes the soundwave block under mouseled.
  m.soundWaveOffered = true;
  m.curTabType = true;
  m.curStartFlag = true;
  m.curSoundMode = 4;
  return m;
}

// Stored fields only: text and defaultValue are never written.
void ExpectSameStored(const MouseConfig& a, const MouseConfig& b) {
  EXPECT_EQ(a.ver, b.ver);
  EXPECT_EQ(a.curporfile, b.curporfile);
  EXPECT_EQ(a.randomNum, b.randomNum);
  for (int p = 0; p < kProfileCount; ++p) {
    // A name missing from b makes at() throw, which fails the test. With equal sizes, the loop
    // therefore proves that both sides hold the same button names.
    ASSERT_EQ(a.profiles[p].size(), b.profiles[p].size());
    for (const auto& [name, k] : a.profiles[p]) {
      const KeyBinding& o = b.profiles[p].at(name);
      // Streaming p and name labels a failure with the profile and button it belongs to.
      EXPECT_EQ(k.keyValue, o.keyValue) << p << name;
      EXPECT_EQ(k.LeftValEn, o.LeftValEn) << p << name;
      EXPECT_EQ(k.MacCorIndex, o.MacCorIndex) << p << name;
      EXPECT_EQ(k.grpGuid, o.grpGuid) << p << name;
      EXPECT_EQ(k.macGuid, o.macGuid) << p << name;
    }
  }
  // The whole DPI and LED arrays are compared with their own operator==.
  EXPECT_EQ(a.dpiLevels, b.dpiLevels);
  EXPECT_EQ(a.ledColors, b.ledColors);
  EXPECT_EQ(a.firevalue, b.firevalue);
  EXPECT_EQ(a.rateusbvalue, b.rateusbvalue);
  EXPECT_EQ(a.cruseldpi, b.cruseldpi);
  EXPECT_EQ(a.curselmode, b.curselmode);
  EXPECT_EQ(a.brightnessvalue, b.brightnessvalue);
  EXPECT_EQ(a.frequencyvalue, b.frequencyvalue);
  EXPECT_EQ(a.issysmetry, b.issysmetry);
  EXPECT_EQ(a.directionsel, b.directionsel);
  EXPECT_EQ(a.BLedForCfgEn, b.BLedForCfgEn);
  EXPECT_EQ(a.curTabType, b.curTabType);
  EXPECT_EQ(a.curStartFlag, b.curStartFlag);
  EXPECT_EQ(a.curSoundMode, b.curSoundMode);
}

// Each test gets its own temporary folder, so files from one test never reach another.
class MouseConfigFileTest : public ::testing::Test {
 protected:
  // directory_iterator throws on a missing folder, so Config must exist before CorruptCopies scans
  // it.
  void SetUp() override { fs::create_directories(dir_ / "Config"); }
  std::string ProfileFile() const { return MouseConfig::ProfilePath(dir_.path()); }
  // A failed ASSERT here only returns from this helper; the calling test keeps running.
  void WriteProfile(const std::string& text) { ASSERT_TRUE(platform::WriteFileAtomic(ProfileFile(), text)); }
  // EXPECT rather than ASSERT: a failed read records a failure tagged with the path and returns
  // empty text.
  std::string Read(const std::string& path) const {
    std::string text;
    EXPECT_TRUE(platform::ReadFile(path, text)) << path;
    return text;
  }
  // Lists the files whose names contain ".corrupt-", the marker of copies that Save sets aside.
  std::vector<std::string> CorruptCopies() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_ / "Config"))
      if (e.path().filename().string().find(".corrupt-") != std::string::npos)
        out.push_back(e.path().string());
    return out;
  }
  testing::TempDir dir_;
};

TEST(MouseConfigLayout, WritesSortedKeysWithIndentFour) {
  MouseConfig m = SampleConfig();
  // DumpPretty writes the sorted, four-space indented text that Save stores.
  const std::string text = DumpPretty(m.ToJson());
  // Golden pieces of the document as it is written.
  const char* adv = R"(        "mouseadv": {
            "cruseldpi": 5,
            "ctrl_MouseAdv_Dpi0": [
                0,
                1,
                4278190080
            ],)";
  const char* mainPart = R"(        "mousemain": {
            "curporfile": 2,
            "random": 65535,
            "ver": 7
        }
    }
})";
  const char* macro = R"(        "mousekeyMacro": {
            "btn_MouseKey_Click0": [
                {
                    "grpGuid": "",
                    "macGuid": ""
                },)";
  const char* leftMac = R"(            "btn_MouseKey_Click1": {
                "LeftValEn": [
                    1,
                    0,
                    1,
                    0
                ],
                "MacCorIndex": [
                    1,
                    2,
                    3,
                    4
                ]
            },)";
  // rfind with position 0 can only match at the start, so this checks that the text opens with
  // mouseconfig and then mouseadv as its first section.
  EXPECT_EQ(text.rfind("{\n    \"mouseconfig\": {\n        \"mouseadv\": {", 0), 0u);
  EXPECT_NE(text.find(adv), std::string::npos);
  EXPECT_NE(text.find(macro), std::string::npos);
  EXPECT_NE(text.find(leftMac), std::string::npos);
  // Guards the substr below against text shorter than the golden tail.
  ASSERT_GE(text.size(), std::string(mainPart).size());
  // The golden tail must end the text exactly, so the final closing brace has nothing after it.
  EXPECT_EQ(text.substr(text.size() - std::string(mainPart).size()), mainPart);  // no line end after it

  // Sections, members and buttons in ascending byte order.
  auto order = [&](std::vector<std::string> keys) {
    size_t last = 0;
    for (const std::string& k : keys) {
      size_t at = text.find("\"" + k + "\"", last);
      ASSERT_NE(at, std::string::npos) << k;
      last = at;
    }
  };
  order({"mouseadv",
         "firevalue",
         "rateusbvalue",
         "mousekey",
         "btn_MouseKey_Click0",
         "btn_MouseKey_Click1",
         "btn_MouseKey_Click10",
         "btn_MouseKey_Click11",
         "btn_MouseKey_Click12",
         "btn_MouseKey_Click2",
         "btn_MouseKey_Click9",
         "mousekeyLeftMac",
         "mousekeyMacro",
         "mouseled",
         "BLedForCfgEn",
         "brightnessvalue",
         "ctrl_MouseLed_Col0",
         "ctrl_MouseLed_Col6",
         "curselmode",
         "directionsel",
         "frequencyvalue",
         "issysmetry",
         "soundwave",
         "curSoundMode",
         "curStartFlag",
         "curTabType",
         "mousemain"});
}

TEST(MouseConfigLayout, SoundWaveWrittenWhenOfferedOrLoaded) {
  MouseConfig m = SampleConfig();
  // Shows that the block is written when the skin offers it.
  EXPECT_TRUE(m.ToJson()["mouseconfig"]["mouseled"].contains("soundwave"));
  m.soundWaveOffered = false;
  EXPECT_FALSE(m.ToJson()["mouseconfig"]["mouseled"].contains("soundwave"));

  // A block that was in the file stays, whatever the skin offers.
  MouseConfig offered = SampleConfig();
  offered.curSoundMode = 4;
  MouseConfig reloaded;
  // The reloaded model saw the block in the document, so turning the offer off must not drop it on
  // the next write.
  reloaded.FromJson(offered.ToJson());
  reloaded.soundWaveOffered = false;
  const Json written = reloaded.ToJson()["mouseconfig"]["mouseled"];
  ASSERT_TRUE(written.contains("soundwave"));
  EXPECT_EQ(written["soundwave"]["curSoundMode"], 4);
}

TEST_F(MouseConfigFileTest, SaveAndLoadKeepEveryStoredField) {
  MouseConfig saved = SampleConfig();
  ASSERT_TRUE(saved.Save(ProfileFile()));
  MouseConfig loaded;
  // Set to match saved, so both saves below are made with the same offer setting.
  loaded.soundWaveOffered = true;
  // Load takes the folder and finds the profile file itself.
  ASSERT_EQ(loaded.Load(dir_.path()), LoadResult::Loaded);
  ExpectSameStored(saved, loaded);
  // Written again, the file is byte for byte the same.
  ASSERT_TRUE(loaded.Save(ProfileFile() + ".again"));
  // Equal bytes show that a save after a load reproduces the text exactly.
  EXPECT_EQ(Read(ProfileFile()), Read(ProfileFile() + ".again"));
}

TEST_F(MouseConfigFileTest, UnknownButtonsDroppedAndMissingButtonsZero) {
  Json doc = SampleConfig().ToJson();
  Json& keys = doc["mouseconfig"]["mousekey"];
  // Click13 lies past the 13 known buttons and btn_Other is no button name; both must be dropped.
  keys["btn_MouseKey_Click13"] = {9, 9, 9, 9};
  keys["btn_Other"] = {9, 9, 9, 9};
  keys.erase("btn_MouseKey_Click4");
  // A one-element array fills only the first profile; the other profiles read 0 for this button.
  keys["btn_MouseKey_Click5"] = {33};  // only profile 1 given
  // Compact text without indentation must load just as well as the written form.
  WriteProfile(doc.dump());

  MouseConfig m;
  ASSERT_EQ(m.Load(dir_.path()), LoadResult::Loaded);
  for (const auto& profile : m.profiles) {
    // Every profile ends up with exactly the buttons Click0 to Click12.
    EXPECT_EQ(profile.size(), 13u);
    EXPECT_EQ(profile.at("btn_MouseKey_Click4").keyValue, 0);
  }
  EXPECT_EQ(m.profiles[0].at("btn_MouseKey_Click5").keyValue, 33);
  EXPECT_EQ(m.profiles[1].at("btn_MouseKey_Click5").keyValue, 0);
  const Json again = m.ToJson()["mouseconfig"]["mousekey"];
  EXPECT_FALSE(again.contains("btn_MouseKey_Click13"));
  EXPECT_FALSE(again.contains("btn_Other"));
  EXPECT_EQ(again.size(), 13u);
}

TEST_F(MouseConfigFileTest, OptionalMembersKeepPreviousValues) {
  Json doc = SampleConfig().ToJson();
  // These three members are optional: removing them must not make Load fail.
  doc["mouseconfig"]["mouseled"].erase("soundwave");
  doc["mouseconfig"]["mouseled"].erase("BLedForCfgEn");
  doc["mouseconfig"]["mousemain"].erase("random");
  WriteProfile(doc.dump(4));

  MouseConfig m;
  m.BLedForCfgEn = 1;
  m.randomNum = 4321;
  m.curTabType = true;
  m.curSoundMode = 9;
  // The missing members keep the values set just above instead of being reset.
  ASSERT_EQ(m.Load(dir_.path()), LoadResult::Loaded);
  EXPECT_EQ(m.BLedForCfgEn, 1);
  EXPECT_EQ(m.randomNum, 4321);
  EXPECT_TRUE(m.curTabType);
  EXPECT_EQ(m.curSoundMode, 9);
  // A member still present in the file overwrites the model, here with SampleConfig's 11.
  EXPECT_EQ(m.curselmode, 11);
}

TEST_F(MouseConfigFileTest, MissingFileLeavesModelAlone) {
  MouseConfig m = SampleConfig();
  // Nothing was written to the fixture folder, so Load reports Missing and touches no field.
  EXPECT_EQ(m.Load(dir_.path()), LoadResult::Missing);
  ExpectSameStored(m, SampleConfig());
}

TEST_F(MouseConfigFileTest, FaultStopsTheLoadAndKeepsWhatWasRead) {
  Json doc = SampleConfig().ToJson();
  // A string where a number belongs makes Load stop with Failed.
  doc["mouseconfig"]["mouseled"]["brightnessvalue"] = "bright";
  WriteProfile(doc.dump(4));

  MouseConfig m;
  m.ver = 99;
  // Fields the test expects read before the fault hold file values. curselmode keeps a fresh
  // model's 0, and ver keeps 99 because mousemain is never reached.
  EXPECT_EQ(m.Load(dir_.path()), LoadResult::Failed);
  EXPECT_EQ(m.profiles[2].at("btn_MouseKey_Click3").keyValue, 43);  // read before the fault
  EXPECT_EQ(m.dpiLevels[5].gear, 6);
  EXPECT_EQ(m.ledColors[6].colour, 0xFFFFFF06u);
  EXPECT_EQ(m.curselmode, 0);  // after it
  EXPECT_EQ(m.ver, 99);
}

TEST_F(MouseConfigFileTest, UnreadableFileIsKeptAsideBeforeTheFirstRewrite) {
  // Truncated JSON that no parser accepts.
  const std::string broken = "{\"mouseconfig\": {\"mousekey\": [1, 2";
  WriteProfile(broken);
  MouseConfig m;
  EXPECT_EQ(m.Load(dir_.path()), LoadResult::Failed);
  EXPECT_TRUE(CorruptCopies().empty());  // loading alone changes nothing on disk

  // The first save after the failed load moves the broken text aside as one ".corrupt-" copy and
  // then writes valid JSON.
  ASSERT_TRUE(m.Save(ProfileFile()));
  auto copies = CorruptCopies();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(Read(copies[0]), broken);
  EXPECT_TRUE(Json::accept(Read(ProfileFile())));

  ASSERT_TRUE(m.Save(ProfileFile()));  // the file is ours now: no second copy
  EXPECT_EQ(CorruptCopies().size(), 1u);
}

TEST_F(MouseConfigFileTest, FileWhoseReadFailsIsKeptAsideWhole) {
  // /proc/self/mem opens but fails every read at offset 0 (EIO).
  fs::create_symlink("/proc/self/mem", ProfileFile());
  MouseConfig m;
  EXPECT_EQ(m.Load(dir_.path()), LoadResult::Failed);
  // The entry moved aside is the symlink itself, so the copy is not an empty file.
  ASSERT_TRUE(m.Save(ProfileFile()));
  auto copies = CorruptCopies();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_TRUE(fs::is_symlink(copies[0]));  // the file itself, not an empty copy
  EXPECT_TRUE(Json::accept(Read(ProfileFile())));
}

TEST_F(MouseConfigFileTest, ResetCopiesTheFactoryProfile) {
  MouseConfig factory = SampleConfig();
  // The factory profile is saved at ResetPath, next to the working profile.
  ASSERT_TRUE(factory.Save(MouseConfig::ResetPath(dir_.path())));
  // Makes the working profile differ, so the copy is visible.
  WriteProfile("{}");
  MouseConfig m;
  ASSERT_TRUE(m.ResetProfile(dir_.path()));
  // ResetProfile copies the factory file byte for byte over the working profile.
  EXPECT_EQ(Read(ProfileFile()), Read(MouseConfig::ResetPath(dir_.path())));
  fs::remove(MouseConfig::ResetPath(dir_.path()));
  // With no factory file, ResetProfile returns false.
  EXPECT_FALSE(m.ResetProfile(dir_.path()));
}

TEST_F(MouseConfigFileTest, ExportThenImportKeepsNonAsciiModelName) {
  // Mixes ASCII, CJK, Latin letters with diacritics and an emoji outside the Basic Multilingual
  // Plane.
  const std::string model = "Pelmora 鼠标 Ünï 🐭";
  MouseConfig saved = SampleConfig();
  ASSERT_TRUE(saved.Save(ProfileFile()));
  const std::string exported = dir_ / "mine.Mouse.Config";
  ASSERT_TRUE(saved.ExportProfile(model, ProfileFile(), exported));
  Json doc = Json::parse(Read(exported));
  EXPECT_EQ(ModelNameFromUnits(doc["MouseName"]), model);
  // "Pelmora " takes units 0 to 7, so unit 8 is the first CJK character, U+9F20.
  EXPECT_EQ(doc["MouseName"][8], 0x9F20);   // one UTF-16 unit per element
  // The count is 8 + 2 + 1 + 3 + 1 + 2 = 17, with the emoji taking two units.
  EXPECT_EQ(doc["MouseName"].size(), 17u);  // the mouse takes a surrogate pair
  EXPECT_EQ(doc["mouseconfig"], saved.ToJson()["mouseconfig"]);

  // Replaces the profile with a default model's text, so the import's effect can be seen.
  WriteProfile(DumpPretty(MouseConfig().ToJson()));
  MouseConfig m;
  // A name that differs only in ASCII case is accepted on the next line. Here ï also becomes Ï,
  // and the import is refused.
  EXPECT_EQ(m.ImportProfile("PELMORA 鼠标 ÜNÏ 🐭", exported, ProfileFile()), ImportStatus::WrongModel);
  EXPECT_EQ(m.ImportProfile("pelmora 鼠标 Ünï 🐭", exported, ProfileFile()), ImportStatus::Imported);
  EXPECT_EQ(Read(ProfileFile()), Read(exported));  // copied as it is, "MouseName" included
  MouseConfig loaded;
  loaded.soundWaveOffered = true;
  ASSERT_EQ(loaded.Load(dir_.path()), LoadResult::Loaded);
  ExpectSameStored(saved, loaded);
}

TEST_F(MouseConfigFileTest, ImportRefusesWhatIsNotThisModelsProfile) {
  const std::string good = DumpPretty(SampleConfig().ToJson());
  WriteProfile(good);
  Json withName = SampleConfig().ToJson();
  // ModelNameUnits gives the UTF-16 unit array that the import compares against "GM1".
  withName["MouseName"] = ModelNameUnits("GM1");
  Json broken = withName;
  broken["mouseconfig"].erase("mouseadv");
  Json badUnits = withName;
  // The string element makes the name unreadable rather than a different model.
  badUnits["MouseName"] = Json::array({71, "M"});

  struct Case {
    const char* name;
    std::string content;
    ImportStatus expected;
  } cases[] = {
      {"other model",
       [&] {
         Json d = withName;
         d["MouseName"] = ModelNameUnits("GM2");
         return d.dump();
       }(),
       ImportStatus::WrongModel},
      {"no model name", SampleConfig().ToJson().dump(), ImportStatus::NoModelName},
      {"not an object", "[1,2]", ImportStatus::NoModelName},
      {"not JSON", "{\"MouseName\": [71,", ImportStatus::Unreadable},
      {"name not numbers", badUnits.dump(), ImportStatus::Unreadable},
      {"profile incomplete", broken.dump(), ImportStatus::Invalid},
  };
  MouseConfig m;
  for (const Case& c : cases) {
    const std::string chosen = dir_ / "in.Mouse.Config";
    ASSERT_TRUE(platform::WriteFileAtomic(chosen, c.content));
    // Every case imports into the same good profile with the model name "GM1".
    const ImportStatus status = m.ImportProfile("GM1", chosen, ProfileFile());
    EXPECT_EQ(status, c.expected) << c.name;
    // ImportHeldModelName is true only for WrongModel, the one status where the file held a
    // readable name.
    EXPECT_EQ(ImportHeldModelName(status), c.expected == ImportStatus::WrongModel) << c.name;
    // A refused import leaves the working profile byte for byte unchanged.
    EXPECT_EQ(Read(ProfileFile()), good) << c.name;
  }
  // A file that does not exist is reported as Unreadable.
  EXPECT_EQ(m.ImportProfile("GM1", dir_ / "absent.Mouse.Config", ProfileFile()), ImportStatus::Unreadable);
}

TEST(MouseConfigKeys, RefreshSetsTextsAndFactoryDefaults) {
  KeyNameTable names;
  names.FromJson(Json::parse(R"({"MouseFunctionText": {
      "0": ["禁用", "mkey_itm_00_Disable", "Disable", "Disable"],
      "1": ["左键", "mkey_itm_01_LeftClick", "Left Click", "Left Click"]}})"));
  device::DeviceFeature feature;
  // Gives button i the default 100 + i, so each button's default can be told apart.
  for (int i = 0; i < device::kCapabilityButtons; ++i) feature.KeyDefault[i] = 100 + i;

  MouseConfig m;
  m.profiles[1]["btn_MouseKey_Click0"].keyValue = 1;
  m.profiles[1]["btn_MouseKey_Click1"].keyValue = 77;
  // Sets each binding's text from its keyValue and each button's defaultValue from the feature.
  m.RefreshKeyTexts(names, feature);
  EXPECT_EQ(m.profiles[1]["btn_MouseKey_Click0"].text, "Left Click");
  // keyValue 77 is not in the table, so the binding gets "Unknown Key".
  EXPECT_EQ(m.profiles[1]["btn_MouseKey_Click1"].text, "Unknown Key");
  // An untouched binding has keyValue 0, whose table entry reads "Disable".
  EXPECT_EQ(m.profiles[3]["btn_MouseKey_Click2"].text, "Disable");
  EXPECT_EQ(m.profiles[0]["btn_MouseKey_Click0"].defaultValue, 100);
  EXPECT_EQ(m.profiles[0]["btn_MouseKey_Click11"].defaultValue, 111);
  // Click11 gets 111 from the feature, but Click12 gets 0.
  EXPECT_EQ(m.profiles[0]["btn_MouseKey_Click12"].defaultValue, 0);
}

// The profiles shipped with the program are already in the form the program
// writes, so the first save changes no byte the user did not change.
TEST(ShippedProfiles, AreInTheWrittenForm) {
  int seen = 0;
  for (const char* model : {"MouseA", "MouseB", "MouseC", "MouseE", "MouseF"}) {
    // PELMORA_SOURCE_DIR points the test at the source tree's res folder.
    const std::string folder = std::string(PELMORA_SOURCE_DIR) + "/res/DodazAzev/" + model;
    for (const std::string& path : {MouseConfig::ProfilePath(folder), MouseConfig::ResetPath(folder)}) {
      std::string text;
      ASSERT_TRUE(platform::ReadFile(path, text)) << path;
      MouseConfig m;
      m.soundWaveOffered = true;
      ASSERT_NO_THROW(m.FromJson(Json::parse(text))) << path;
      // The rendered text must equal the shipped file exactly, trailing end included.
      EXPECT_EQ(DumpPretty(m.ToJson()), text) << path;
      // Every key profile starts from the model's factory assignments.
      const device::DeviceFeature feature = device::ReadDeviceFeature(folder);
      for (const KeyProfile& profile : m.profiles)
        for (int b = 0; b < device::kCapabilityButtons; ++b)
          EXPECT_EQ(profile.at(ButtonName(b)).keyValue, feature.KeyDefault[b]) << path << " button " << b;
      ++seen;
    }
  }
  // Five models, each with a profile and a factory file.
  EXPECT_EQ(seen, 10);
}

}  // namespace
}  // namespace pelmora::profile
