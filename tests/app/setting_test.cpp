// The settings window as the user meets it: opened from the gear over the
// mask, its switches landing in res/Set.ini and the autostart entry, the
// language switch reaching every open window, the phone list with its file,
// the device page's device change, and the targets its links may open.

#include "app/setting_wnd.h"

#include <QTimer>
#include <filesystem>
#include <fstream>

#include "app/app_messages.h"
#include "app/autostart.h"
#include "app/safe_open.h"
#include "net/phone_list.h"
#include "app_fixture.h"
#include "platform/atomic_file.h"
#include "ui/combo.h"
#include "ui/list.h"

namespace pelmora::testing {
namespace {

// Each phone test writes this file before Start and reads it back after a change.
constexpr const char* kPhones = "res/DodazAzev/MouseA/phoneInfo.json";  // gm1's model folder

class SettingTest : public MainWndTest {
 protected:
  void SetUp() override {
    MainWndTest::SetUp();
    // Autostart entries go to a folder inside the test directory; Entry reads pelmora.desktop from
    // it.
    autostartDir_ = dir_->path() + "/autostart";
    // Every test starts with the gm1 device switched on in the settings' Device section.
    Set("Device", "OKA_GM1En", "1");
  }

  // Clicks the gear and runs act while the modal settings window is open;
  // act's window is closed afterwards unless act closed it.
  void WithSettings(const std::function<void(app::Setting&)>& act) {
    // ran proves act really ran, since WhenShown's callback runs only if the settings window
    // appears during the gear click.
    bool ran = false;
    // WhenShown is armed before the click because clicking btn_set returns only when the modal
    // window has closed.
    WhenShown([&] { return wnd_->SettingsWindow(); }, [&](ui::Window& shown) {
      auto* w = dynamic_cast<app::Setting*>(&shown);
      ASSERT_NE(w, nullptr);
      EXPECT_TRUE(Visible("tranWnd"));
      EXPECT_EQ(w->GetTitle(), app::Setting::kTitle);
      // This lets the window's "windowinit" step run before act looks at its controls.
      Pump(10);  // "windowinit"
      act(*w);
      ran = true;
      // If act left the window open, its close button ends the modal loop; if act closed it,
      // SettingsWindow is null and nothing is clicked.
      if (wnd_->SettingsWindow()) wnd_->SettingsWindow()->FindControl("btn_close")->Click();
    });
    wnd_->FindControl("btn_set")->Click();  // returns when the window closed
    EXPECT_TRUE(ran);
    EXPECT_EQ(wnd_->SettingsWindow(), nullptr);
    Pump(20);
  }

  std::string Entry() const {
    std::string text;
    // ReadFile's result is ignored, so callers search whatever text came back; the removed entry
    // is checked with filesystem::exists instead.
    platform::ReadFile(autostartDir_ + "/pelmora.desktop", text);
    return text;
  }
};

TEST_F(SettingTest, GearOpensItOverTheMaskAndClosingGivesTheMainWindowItsTextsBack) {
  Start({"gm1"});
  EXPECT_TRUE(wnd_->FindControl("btn_set")->IsEnabled());
  WithSettings([&](app::Setting& w) {
    // While the settings window is open it is the text source; after it closes the main window is
    // the source again.
    EXPECT_EQ(ui::GetTextSource(), &w);
    EXPECT_TRUE(w.FindControl("opt_phone")->IsVisible()) << "gm1 links phones";
    EXPECT_EQ(w.FindControl("opt_routine")->GetText(), "General");
    // Without integrate_ no hot key was requested, so the session note stays hidden.
    EXPECT_FALSE(w.FindControl("lab_session_note")->IsVisible()) << "Alt+P was never asked for";
  });
  EXPECT_FALSE(Visible("tranWnd"));
  EXPECT_EQ(ui::GetTextSource(), wnd_);
}

TEST_F(SettingTest, GeneralPageSaysWhatThisSessionAllows) {
  // Offscreen there is no X11 key grab: Alt+P fails as it does on Wayland.
  integrate_ = true;
  Start({"gm1"});
  ASSERT_FALSE(wnd_->HotKeyRegistered());
  WithSettings([&](app::Setting& w) {
    ui::Control* session = w.FindControl("lab_session_note");
    ASSERT_NE(session, nullptr);
    EXPECT_TRUE(session->IsVisible());
    EXPECT_EQ(session->GetText(), "Alt+P is not available: " + wnd_->HotKeyProblem() + ".");
    // Whichever way macros type here, the note names it and what it allows.
    const std::string playback = w.FindControl("lab_playback_note")->GetText();
    // Either way of typing macros is accepted, as long as the note names XTest or /dev/uinput.
    EXPECT_TRUE(playback.find("XTest") != std::string::npos || playback.find("/dev/uinput") != std::string::npos)
        << playback;
  });
}

TEST_F(SettingTest, SwitchesLandInTheSettingsFileAndTheAutostartEntry) {
  // With an empty SoftName the entry is named pelmora.desktop, the file Entry reads.
  Set("Set", "SoftName", "");
  Start({"gm1"});
  WithSettings([&](app::Setting& w) {
    ui::Control* open = w.FindControl("opt_automaticallyOpen");
    ui::Control* hide = w.FindControl("opt_automaticallyHide");
    // Hidden start depends on autostart and stays disabled while autostart is off.
    EXPECT_FALSE(hide->IsEnabled()) << "no hidden start without autostart";

    // Each click writes at once: the settings value and the entry are checked while the window is
    // still open.
    open->Click();
    EXPECT_TRUE(open->IsSelected());
    EXPECT_TRUE(hide->IsEnabled());
    EXPECT_EQ(Setting("Set", "AutomaticallyOpenEn"), "1");
    // The Exec line is matched with its surrounding newlines, so it must be exactly
    // /usr/bin/pelmora with no arguments.
    EXPECT_NE(Entry().find("\nExec=/usr/bin/pelmora\n"), std::string::npos) << Entry();
    EXPECT_NE(Entry().find("\nX-Pelmora-Autostart=true\n"), std::string::npos) << Entry();

    hide->Click();
    EXPECT_EQ(Setting("Set", "AutomaticallyHideEn"), "1");
    // With hidden start on, the same entry's Exec line gains -silent.
    EXPECT_NE(Entry().find("\nExec=/usr/bin/pelmora -silent\n"), std::string::npos) << Entry();

    // Turning autostart off also clears and disables hidden start, writes 0 to both keys and
    // removes the entry file.
    open->Click();  // off: the entry goes and so does the hidden start
    EXPECT_EQ(Setting("Set", "AutomaticallyOpenEn"), "0");
    EXPECT_EQ(Setting("Set", "AutomaticallyHideEn"), "0");
    EXPECT_FALSE(hide->IsSelected());
    EXPECT_FALSE(hide->IsEnabled());
    EXPECT_FALSE(std::filesystem::exists(autostartDir_ + "/pelmora.desktop"));

    for (const char* name : {"opt_dpipopck", "opt_verifyapply"}) w.FindControl(name)->Click();
    EXPECT_EQ(Setting("Set", "DpiPopEn"), "1");
    EXPECT_EQ(Setting("Set", "VerifyApplyEn"), "1");
    // opt_more is clicked before opt_lightmode, here and again when the window reopens.
    w.FindControl("opt_more")->Click();
    w.FindControl("opt_lightmode")->Click();
    w.FindControl("opt_play")->Click();
    EXPECT_EQ(Setting("Set", "OverallLightControlEn"), "1");
    EXPECT_EQ(Setting("Set", "PlayEn"), "1");
  });
  // Read back when the window opens again.
  WithSettings([&](app::Setting& w) {
    EXPECT_TRUE(w.FindControl("opt_dpipopck")->IsSelected());
    EXPECT_TRUE(w.FindControl("opt_verifyapply")->IsSelected());
    EXPECT_FALSE(w.FindControl("opt_automaticallyOpen")->IsSelected());
    w.FindControl("opt_more")->Click();
    EXPECT_TRUE(w.FindControl("opt_lightmode")->IsSelected());
  });
}

TEST_F(SettingTest, AnotherProgramsEntryOfTheSameNameIsLeftAlone) {
  // SoftName names othertool and a file of that name already holds another program's Exec line;
  // switching autostart on and then off must leave it byte for byte.
  Set("Set", "SoftName", "othertool");
  const std::string foreign = autostartDir_ + "/othertool.desktop";
  std::filesystem::create_directories(autostartDir_);
  const std::string text = "[Desktop Entry]\nType=Application\nExec=/usr/bin/othertool\n";
  // The temporary stream writes and closes at the end of the statement, before Start runs.
  std::ofstream(foreign) << text;
  Start({"gm1"});
  WithSettings([&](app::Setting& w) {
    w.FindControl("opt_automaticallyOpen")->Click();  // on: not overwritten
    w.FindControl("opt_automaticallyOpen")->Click();  // off: not removed
  });
  std::string now;
  ASSERT_TRUE(platform::ReadFile(foreign, now));
  EXPECT_EQ(now, text);
}

TEST_F(SettingTest, LanguageSwitchReachesEveryOpenWindow) {
  // Language 1 starts the program with English texts; choosing lan_cn must write 0.
  Set("Set", "Language", "1");
  Start({"gm1"});
  int told = -1;
  // told records the index passed to language listeners; -1 means no listener was called.
  wnd_->AddLanguageListener([&](int index) { told = index; });
  WithSettings([&](app::Setting& w) {
    auto* combo = w.Find<ui::Combo>("btn_language");
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->GetItem(combo->GetCurSel())->name, "lan_en");
    for (int i = 0; i < combo->GetCount(); ++i)
      if (combo->GetItem(i)->name == "lan_cn") combo->SelectItem(i);
    Pump(10);
    EXPECT_EQ(Setting("Set", "Language"), "0");
    EXPECT_EQ(told, 0) << "pages with texts of their own are told";
    // The main window's texts change while the settings window is still open and stay changed
    // after it closes.
    EXPECT_EQ(wnd_->FindControl("lab_devstate")->GetText(), "已连接");
    EXPECT_EQ(w.FindControl("opt_routine")->GetText(), "常规");
    EXPECT_EQ(w.FindControl("opt_automaticallyOpen")->GetText(), "登录时启动 Pelmora");
  });
  EXPECT_EQ(wnd_->FindControl("lab_devstate")->GetText(), "已连接");
}

TEST_F(SettingTest, PhoneRowDeleteRewritesTheFileAndTellsTheMainWindow) {
  ASSERT_TRUE(platform::WriteFileAtomic(
      kPhones, R"([{"openId":"o1","phoneInfo":"Ann's phone"},{"openId":"o2","phoneInfo":"Bob's phone"}])"));
  Start({"gm1"});
  WithSettings([&](app::Setting& w) {
    w.FindControl("opt_phone")->Click();
    auto* list = w.Find<ui::List>("RecordDpiList");
    ASSERT_EQ(list->GetCount(), 2);
    EXPECT_FALSE(w.FindControl("nophone")->IsVisible());
    // Bob's row.
    ui::Control* bob = list->GetItemAt(1);
    ui::Control* remove = nullptr;
    // The row's delete button is found by name among the row's children.
    for (auto* c : bob->findChildren<ui::Control*>())
      if (c->GetName() == "DeleteButton") remove = c;
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->GetText(), "Remove");
    remove->Click();
    Pump(10);
    std::string text;
    ASSERT_TRUE(platform::ReadFile(kPhones, text));
    EXPECT_EQ(text, R"([{"openId":"o1","phoneInfo":"Ann's phone"}])");
    EXPECT_EQ(list->GetCount(), 1);

    // A phone the link stored meanwhile shows when the link says so (2069).
    ASSERT_TRUE(platform::WriteFileAtomic(kPhones, "[]"));
    // Message 2069 makes the window read the file again; the empty list then shows the "nophone"
    // control.
    w.PostMessage(ui::Message{2069, 0, 0, {}});
    Pump(10);
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_TRUE(w.FindControl("nophone")->IsVisible());
  });
}

TEST_F(SettingTest, DamagedPhoneFileIsNeverRewritten) {
  // The JSON breaks off inside a string: RemovePhone reports Bad, the page lists no rows and the
  // file keeps exactly these bytes.
  const std::string damaged = R"([{"openId":"o1","phoneInfo":"Ann)";
  ASSERT_TRUE(platform::WriteFileAtomic(kPhones, damaged));
  EXPECT_EQ(io::src::RemovePhone(kPhones, "o1", "Ann"), io::src::PhoneListStatus::Bad);
  Start({"gm1"});
  WithSettings([&](app::Setting& w) {
    w.FindControl("opt_phone")->Click();
    EXPECT_EQ(w.Find<ui::List>("RecordDpiList")->GetCount(), 0);
  });
  std::string text;
  ASSERT_TRUE(platform::ReadFile(kPhones, text));
  EXPECT_EQ(text, damaged);
}

TEST_F(SettingTest, DevicePageSwitchesDevicesThroughTheProgressWindow) {
  Set("Device", "OKA_GM2En", "1");
  Start({"gm1", "gm2"});
  ASSERT_EQ(wnd_->PresentDevices().size(), 2u);
  const int before = wnd_->SelDevice();
  // other is whichever of the two present devices is not the selected one.
  const int other = wnd_->PresentDevices()[0] == before ? wnd_->PresentDevices()[1] : wnd_->PresentDevices()[0];
  WithSettings([&](app::Setting& w) {
    w.FindControl("opt_hard")->Click();
    // Each device button is named btn_display followed by the device number.
    const std::string button = "btn_display" + std::to_string(other);
    ASSERT_NE(w.FindControl(button), nullptr);
    bool progressSeen = false;
    // The progress window is watched for before the click, because the click returns only after
    // that window closed itself.
    WhenShown([] { return ui::Window::FindWindowByTitle("settingDevChangeProgress"); },
              [&](ui::Window&) { progressSeen = true; });
    w.FindControl(button)->Click();  // returns once the progress window closed itself
    EXPECT_TRUE(progressSeen);
    EXPECT_EQ(wnd_->SelDevice(), other);
    // The choice is stored as curDeviceID in the Device section.
    EXPECT_EQ(Setting("Device", "curDeviceID"), std::to_string(other));
    // After the switch the device page is built again and still has a button for other.
    EXPECT_NE(w.FindControl(button), nullptr) << "the page is built again";
  });
  EXPECT_EQ(wnd_->SelDevice(), other);
}

TEST_F(SettingTest, PhonePageLeavesWhenTheSelectedMouseIsUnplugged) {
  Start({"gm1"});
  WithSettings([&](app::Setting& w) {
    w.FindControl("opt_phone")->Click();
    bus_->Unplug(mice_[0]);
    // Settle lets the unplug reach the window: the phone tab disappears and the window falls back
    // to tab 0, the general page.
    Settle();
    EXPECT_FALSE(w.FindControl("opt_phone")->IsVisible());
    EXPECT_EQ(w.Find<ui::TabLayout>("tab_setting")->GetCurSel(), 0);
    EXPECT_TRUE(w.FindControl("opt_routine")->IsSelected());
  });
}

TEST_F(SettingTest, LinksOpenOnlyWebAndMailAddressesAndResourceFiles) {
  std::filesystem::create_directories("res/docs");
  std::ofstream("res/docs/manual.pdf") << "%PDF";
  std::ofstream("outside.txt") << "x";
  // This link lies under res/docs but points outside it, and AllowedTarget must refuse it.
  std::filesystem::create_symlink(std::filesystem::absolute("outside.txt"), "res/docs/escape.txt");
  struct Case {
    std::string target;
    bool opens;
  };
  // Allowed are http, https and mailto addresses and files under res, given as a relative path
  // whose dots stay inside or as a file URL of the absolute path; refused are the empty target,
  // files outside res reached directly, through .. or through the link, a directory, absolute
  // paths elsewhere, file URLs outside res and other schemes.
  const Case cases[] = {
      {"https://example.org/pelmora", true},
      {"http://example.org", true},
      {"mailto:support@example.org", true},
      {"res/docs/manual.pdf", true},
      {"./res/docs/../docs/manual.pdf", true},
      {"file://" + std::filesystem::absolute("res/docs/manual.pdf").string(), true},
      {"", false},
      {"outside.txt", false},
      {"res/../outside.txt", false},
      {"res/docs/escape.txt", false},
      {"res/docs", false},
      {"/bin/sh", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://example.org/file", false},
      {"smb://server/share", false},
  };
  // A target counts as opening when AllowedTarget returns a non-empty URL.
  for (const auto& c : cases) EXPECT_EQ(!app::AllowedTarget(c.target).isEmpty(), c.opens) << c.target;

  // Through the window: the settings file names the target.
  std::vector<QUrl> opened;
  // The opener records each URL instead of launching anything and reports success.
  app::SetDesktopOpener([&](const QUrl& url) {
    opened.push_back(url);
    return true;
  });
  Set("Set", "link_website", "https://example.org/pelmora");
  // link_manual names a program outside res, so its click opens nothing and only the website URL
  // reaches the opener.
  Set("Set", "link_manual", "/usr/bin/xterm");
  Start({"gm1"});
  WithSettings([&](app::Setting& w) {
    w.FindControl("opt_about")->Click();
    w.FindControl("link_website")->Click();
    w.FindControl("link_manual")->Click();
  });
  // The empty function is set back once the window has closed.
  app::SetDesktopOpener({});
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].toString().toStdString(), "https://example.org/pelmora");
}

}  // namespace
}  // namespace pelmora::testing
