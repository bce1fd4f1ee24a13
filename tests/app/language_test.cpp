// The language system: table, fallbacks, lookup order, switching, and
// language files that carry every text id the skins use.

#include "app/language.h"

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "app_fixture.h"
#include "ui/tray_icon.h"

namespace pelmora::testing {
namespace {

TEST(LanguageTable, CodesIndicesAndFallback) {
  EXPECT_EQ(app::LanguageCode(0), "lan_cn");
  EXPECT_EQ(app::LanguageCode(28), "lan_gr");
  EXPECT_EQ(app::LanguageCode(23), "");
  EXPECT_EQ(app::LanguageFilePath(23), "res/Language/lan_en.ini");
  EXPECT_EQ(app::LanguageFilePath(-1), "res/Language/lan_en.ini");
  EXPECT_EQ(app::LanguageIndex("LAN_EN"), 1);
  EXPECT_EQ(app::LanguageIndex("lan_hun"), 26);
  EXPECT_EQ(app::LanguageIndex("lan_xx"), std::nullopt);
}

using LanguageTest = MainWndTest;

TEST_F(LanguageTest, OthersUiAnswersBeforeMouseUi) {
  std::ofstream("res/Language/lan_fr.ini") << "[WindowName]\nWindowName=Pelmora FR\n"
                                              "[OthersUI]\nshared=from others\n"
                                              "[MouseUI]\nshared=from mouse\nonly_mouse=mouse text\n";
  Set("Set", "Language", "2");
  Set("Device", "OKA_GM1En", "1");
  Start({"gm1"});
  EXPECT_EQ(wnd_->GetTitle(), "Pelmora FR");
  EXPECT_EQ(wnd_->QueryControlText("SHARED", "LabelUI"), "from others");
  EXPECT_EQ(wnd_->QueryControlText("only_mouse", "LabelUI"), "mouse text");
  EXPECT_EQ(wnd_->QueryControlText("nothing", "LabelUI"), std::nullopt);
}

TEST_F(LanguageTest, ChangeLanguageAppliesAndStoresOnlyKnownCodes) {
  Set("Set", "Language", "1");
  Set("Device", "OKA_GM1En", "1");
  Start({"gm1"});
  EXPECT_EQ(wnd_->FindControl("lab_devstate")->GetText(), "Connected");
  wnd_->ChangeLanguage("xx_unknown");
  EXPECT_EQ(wnd_->LanguageIndexInUse(), 1);
  EXPECT_EQ(Setting("Set", "Language"), "1");
  wnd_->ChangeLanguage("LAN_CN");
  EXPECT_EQ(wnd_->LanguageIndexInUse(), 0);
  EXPECT_EQ(Setting("Set", "Language"), "0");
  EXPECT_EQ(wnd_->FindControl("lab_devstate")->GetText(), "已连接");
}

TEST_F(LanguageTest, MissingFileLeavesSkinTexts) {
  std::filesystem::remove("res/Language/lan_en.ini");
  Set("Set", "Language", "23");
  Set("Device", "OKA_GM1En", "1");
  Start({"gm1"});
  EXPECT_EQ(wnd_->GetTitle(), "");
  EXPECT_EQ(wnd_->FindControl("lab_devstate")->GetText(), "Connected");  // the skin's own
}

// Every text id of the shipped skins has a text in both shipped languages.
TEST(LanguageFiles, CoverEveryTextIdOfTheSkins) {
  std::string res = PELMORA_SOURCE_DIR "/res";
  std::regex textid("textid=\"([^\"]+)\"");
  std::vector<std::string> ids;
  for (const char* skin :
       {"MainWnd.xml", "msg.xml", "msg2.xml", "msg3.xml", "msg4.xml", "poppush.xml", "tray_menu.xml"}) {
    std::ifstream in(res + "/skin/" + skin);
    ASSERT_TRUE(in) << skin;
    std::stringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    for (std::sregex_iterator it(s.begin(), s.end(), textid), end; it != end; ++it) ids.push_back((*it)[1]);
  }
  ASSERT_GT(ids.size(), 10u);
  // Texts the program asks for by id.
  const char* programOthers[] = {"nav_mouse",      "MessageTitle", "ApplyText",
                                 "ConnectedCount", "SampleTitle",  "SampleText"};
  const char* programMouseUi[] = {"NoDeviceTitle", "NoDeviceText"};
  const char* programMouse[] = {"Current DPI Position", "Profile1", "Profile2", "Profile3", "Profile4", "Tip",
                                "maxDataWarn",          "MessageOK"};
  for (const char* code : {"lan_en", "lan_cn"}) {
    app::LanguageFile file;
    ASSERT_TRUE(file.Load(res + "/Language/" + code + ".ini")) << code;
    EXPECT_FALSE(file.WindowName.empty()) << code;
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
