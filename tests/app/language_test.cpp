// The language system: table, fallbacks, lookup order, switching, and
// language files that carry every text id the skins use.

#include "app/language.h"

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "app/ex_fonts.h"
#include "app_fixture.h"
#include "ui/tray_icon.h"

namespace pelmora::testing {
namespace {

// LanguageCode maps table indices to codes: 0 is lan_cn and 28 is lan_gr, while 23 has no code. An
// index without a code, such as 23, falls back to the English file path, and so does -1.
// LanguageIndex is the reverse lookup and gives nullopt for an unknown code.
TEST(LanguageTable, CodesIndicesAndFallback) {
  EXPECT_EQ(app::LanguageCode(0), "lan_cn");
  EXPECT_EQ(app::LanguageCode(28), "lan_gr");
  EXPECT_EQ(app::LanguageCode(23), "");
  EXPECT_EQ(app::LanguageFilePath(23), "res/Language/lan_en.ini");
  EXPECT_EQ(app::LanguageFilePath(-1), "res/Language/lan_en.ini");
  // The reverse lookup ignores case, so "LAN_EN" finds index 1.
  EXPECT_EQ(app::LanguageIndex("LAN_EN"), 1);
  EXPECT_EQ(app::LanguageIndex("lan_hun"), 26);
  EXPECT_EQ(app::LanguageIndex("lan_xx"), std::nullopt);
}

using LanguageTest = MainWndTest;

TEST_F(LanguageTest, OthersUiAnswersBeforeMouseUi) {
  // "shared" is written into both OthersUI and MouseUI with different texts, so the checks below
  // can show which section answers first.
  std::ofstream("res/Language/lan_fr.ini") << "[WindowName]\nWindowName=Pelmora FR\n"
                                              "[OthersUI]\nshared=from others\n"
                                              "[MouseUI]\nshared=from mouse\nonly_mouse=mouse text\n";
  // Index 2 loads this lan_fr.ini, as the title check proves; the setting must be written before
  // Start, which reads it.
  Set("Set", "Language", "2");
  Set("Device", "OKA_GM1En", "1");
  Start({"gm1"});
  EXPECT_EQ(wnd_->GetTitle(), "Pelmora FR");
  // "SHARED" finds the id "shared", so id lookup ignores case, and the OthersUI text wins over the
  // MouseUI one.
  EXPECT_EQ(wnd_->QueryControlText("SHARED", "LabelUI"), "from others");
  // An id that only MouseUI holds still resolves, so MouseUI is searched when OthersUI has no
  // answer.
  EXPECT_EQ(wnd_->QueryControlText("only_mouse", "LabelUI"), "mouse text");
  // An id in no section gives nullopt, not an empty string.
  EXPECT_EQ(wnd_->QueryControlText("nothing", "LabelUI"), std::nullopt);
}

TEST_F(LanguageTest, ChangeLanguageAppliesAndStoresOnlyKnownCodes) {
  Set("Set", "Language", "1");
  Set("Device", "OKA_GM1En", "1");
  Start({"gm1"});
  // Under index 1 the label shows the English "Connected".
  EXPECT_EQ(wnd_->FindControl("lab_devstate")->GetText(), "Connected");
  // An unknown code changes nothing: neither the index in use nor the stored setting.
  wnd_->ChangeLanguage("xx_unknown");
  EXPECT_EQ(wnd_->LanguageIndexInUse(), 1);
  EXPECT_EQ(Setting("Set", "Language"), "1");
  // An upper-case code is accepted, the new index is stored, and controls already on screen are
  // re-texted at once.
  wnd_->ChangeLanguage("LAN_CN");
  EXPECT_EQ(wnd_->LanguageIndexInUse(), 0);
  EXPECT_EQ(Setting("Set", "Language"), "0");
  EXPECT_EQ(wnd_->FindControl("lab_devstate")->GetText(), "已连接");
}

TEST_F(LanguageTest, MissingFileLeavesSkinTexts) {
  // Index 23 falls back to lan_en.ini, so removing that file leaves no language file to load at
  // all.
  std::filesystem::remove("res/Language/lan_en.ini");
  Set("Set", "Language", "23");
  Set("Device", "OKA_GM1En", "1");
  Start({"gm1"});
  // The title is empty because the window name comes only from a language file.
  EXPECT_EQ(wnd_->GetTitle(), "");
  // With no file loaded, controls keep their skin texts rather than being blanked.
  EXPECT_EQ(wnd_->FindControl("lab_devstate")->GetText(), "Connected");  // the skin's own
}

// Every text id of the shipped skins has a text in both shipped languages.
TEST(LanguageFiles, CoverEveryTextIdOfTheSkins) {
  // The skins are read from the source tree and not from the working directory's copy, so the
  // check covers the files that ship.
  std::string res = PELMORA_SOURCE_DIR "/res";
  // Group 1 captures the attribute value; [^"]+ stops at the closing quote and never matches an
  // empty id.
  std::regex textid("textid=\"([^\"]+)\"");
  std::vector<std::string> ids;
  for (const char* skin :
       {"MainWnd.xml", "msg.xml", "msg2.xml", "msg3.xml", "msg4.xml", "poppush.xml", "tray_menu.xml", "setting.xml",
        "listphone.xml", "setting_devicechange_progress.xml", "SoftVersion.xml"}) {
    std::ifstream in(res + "/skin/" + skin);
    // A missing skin stops the whole test and names the skin.
    ASSERT_TRUE(in) << skin;
    std::stringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    // Duplicate ids are pushed again; they are simply checked more than once.
    for (std::sregex_iterator it(s.begin(), s.end(), textid), end; it != end; ++it) ids.push_back((*it)[1]);
  }
  // This floor catches a regex that silently stops matching, which would otherwise make the checks
  // below pass vacuously.
  ASSERT_GT(ids.size(), 10u);
  // Texts the program asks for by id.
  const char* programOthers[] = {"nav_mouse",      "MessageTitle", "ApplyText",
                                 "ConnectedCount", "SampleTitle",  "SampleText"};
  const char* programMouseUi[] = {"NoDeviceTitle", "NoDeviceText", "NoAccessTitle", "NoAccessText", "NoAccessFix"};
  const char* programMouse[] = {"Current DPI Position", "Profile1", "Profile2", "Profile3", "Profile4", "Tip",
                                "maxDataWarn",          "MessageOK"};
  for (const char* code : {"lan_en", "lan_cn"}) {
    app::LanguageFile file;
    // An ASSERT inside the loop ends the whole test, so a broken lan_en stops lan_cn from being
    // checked.
    ASSERT_TRUE(file.Load(res + "/Language/" + code + ".ini")) << code;
    EXPECT_FALSE(file.WindowName.empty()) << code;
    // Skin ids must be in OthersUI itself; a hit in another section does not count here.
    for (const auto& id : ids) EXPECT_TRUE(app::FindText(file.OthersUI, id)) << code << " lacks " << id;
    for (const char* id : programOthers)
      EXPECT_TRUE(app::FindText(file.OthersUI, id)) << code << " lacks " << id;
    for (const char* id : programMouseUi)
      EXPECT_TRUE(app::FindText(file.MouseUI, id)) << code << " lacks " << id;
    for (const char* id : programMouse) EXPECT_TRUE(app::FindText(file.Mouse, id)) << code << " lacks " << id;
  }
}

}  // namespace
}  // namespace pelmora::testing

namespace pelmora::testing {
namespace {

// The mouse page and its pop-ups look their texts and accessible names up
// while the page is active: in the mouse list, the lighting list, or the
// shared one.
TEST(LanguageFiles, CoverEveryTextIdOfTheMousePage) {
  // The same source-tree path as above, built here as a std::string instead of by literal
  // concatenation.
  const std::string res = std::string(PELMORA_SOURCE_DIR) + "/res";
  // The alternation is non-capturing, so group 1 stays the value for both attribute kinds.
  std::regex id("(?:textid|accname)=\"([^\"]+)\"");
  std::vector<std::string> ids;
  for (const char* skin :
       {"mouse_page.xml", "popmousekey.xml", "popcolor.xml", "popApplyProgress.xml", "mouse_exmenu.xml"}) {
    std::ifstream in(res + "/skin/" + skin);
    ASSERT_TRUE(in) << skin;
    std::stringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    for (std::sregex_iterator it(s.begin(), s.end(), id), end; it != end; ++it) ids.push_back((*it)[1]);
  }
  // These five skins carry more ids, so the floor is higher.
  ASSERT_GT(ids.size(), 50u);
  for (const char* code : {"lan_en", "lan_cn"}) {
    app::LanguageFile file;
    ASSERT_TRUE(file.Load(res + "/Language/" + code + ".ini")) << code;
    // An id passes if any of the three sections holds it; || stops at the first section that
    // answers.
    for (const auto& i : ids)
      EXPECT_TRUE(app::FindText(file.MouseUI, i) || app::FindText(file.PublicLedUI, i) ||
                  app::FindText(file.OthersUI, i))
          << code << " lacks " << i;
  }
}

TEST_F(LanguageTest, ControlsLinesSetWidthsAndSkipMissingControls) {
  // Each Controls line has the form name=type,width. The lines are: a fixed width of 240, a width
  // of 0 on a label, a control the skin does not have, and a width of 0 on an option.
  std::ofstream("res/Language/lan_fr.ini") << "[WindowName]\nWindowName=P\n"
                                              "[OthersUI]\nhome_switch=Changer d'appareil\n"
                                              "[Controls]\nbtn_switch=button,240\nlab_devstate=label,0\n"
                                              "no_such_control=label,80\nbtn_min=option,0\n";
  Set("Set", "Language", "2");
  Set("Device", "OKA_GM1En", "1");
  // The start must survive the unknown control line, because that line is skipped.
  Start({"gm1"});
  EXPECT_EQ(wnd_->FindControl("btn_switch")->GetFixedWidth(), 240);
  int fitted = wnd_->FindControl("lab_devstate")->GetFixedWidth();
  // The bounds are loose so that different font metrics do not fail the test.
  EXPECT_GT(fitted, 40);  // "Connected" in a 13 px font
  EXPECT_LT(fitted, 140);
  EXPECT_EQ(wnd_->FindControl("btn_min")->GetFixedWidth(), 36);  // width 0 keeps the skin's
}

TEST_F(LanguageTest, ExtraFontsAreRegisteredAndBadEntriesSkipped) {
  const char* dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
  // The test is skipped rather than failed where the system font is absent.
  if (!std::filesystem::exists(dejavu)) GTEST_SKIP() << "fonts-dejavu-core not installed";
  // Only the first entry can register: the second has a missing file, the third has no FontPath,
  // and the fourth is not an object.
  std::ofstream("fonts.json") << "{\"Font\": [{\"FontName\": \"Bold\", \"FontPath\": \"" << dejavu
                              << "\"}, {\"FontName\": \"Gone\", \"FontPath\": \"/nowhere.ttf\"},"
                                 " {\"FontName\": \"NoPath\"}, 7]}";
  // The JSON is truncated, so it cannot be parsed.
  std::ofstream("broken.json") << "{\"Font\": [";
  app::ExFonts fonts;
  // Load returns the number of fonts it registered; an unparsable file or a missing file gives 0.
  EXPECT_EQ(fonts.Load("broken.json"), 0);
  EXPECT_EQ(fonts.Load("missing.json"), 0);
  // One of the four entries counts.
  EXPECT_EQ(fonts.Load("fonts.json"), 1);
  ASSERT_FALSE(fonts.Families().empty());
  // The family comes from the font file itself ("DejaVu Sans"), not from the entry's FontName
  // "Bold".
  EXPECT_EQ(fonts.Families().front(), "DejaVu Sans");
  fonts.RemoveAll();
  EXPECT_TRUE(fonts.Families().empty());
}

}  // namespace
}  // namespace pelmora::testing
