// The macro page in the main window: reached through btn_Mac, groups and
// macros from the buttons and menus, Enter in its edits, recording from the
// window's own key events, and the event editors.

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <filesystem>

#include "app/macro_editors.h"
#include "app/macro_ui.h"
#include "app_fixture.h"
#include "macro/keyboard_layout.h"
#include "macro/text.h"
#include "ui/edit.h"
#include "ui/list.h"
#include "ui/tree_view.h"

namespace pelmora::testing {
namespace {

// X11 key codes (evdev + 8) of a few keys.
constexpr uint32_t kXA = 38, kXB = 56, kXC = 54, kXTab = 23, kXShift = 50;

// The fixture starts each test with the US layout, an empty macro library and one gm1, then opens
// the macro tab. The box handler stands in for message boxes: it records each box's key and
// answers confirmations with answer_.
class MacroPageWindowTest : public MainWndTest {
 protected:
  void SetUp() override {
    MainWndTest::SetUp();
    // With the layout fixed to "us", Qt keys map to the HID codes the tests expect, such as 4 for
    // A.
    macro::KeyboardLayout::Current().Use("us");
    // Removing the file makes each test begin with no groups; if the file is already missing,
    // remove only returns false.
    std::filesystem::remove("res/MacroDock/MacroData/macroConfig.json");
    Start({"gm1"});
    ui_ = wnd_->MacroPage();
    ASSERT_NE(ui_, nullptr);
    ui_->SetBoxHandler([this](const std::string& key, const std::string&, bool confirm) {
      boxes_.push_back(key);
      // answer_ decides confirmations (0 cancels); plain notices always get 1.
      return confirm ? answer_ : 1;
    });
    // btn_Mac switches tab_main to tab 1, the macro page.
    ASSERT_TRUE(wnd_->FindControl("btn_Mac")->Click());
    Pump(10);
  }

  ui::TreeView* Tree() const { return wnd_->Find<ui::TreeView>("tre_Macro_GroupDisplay"); }
  ui::List* List() const { return wnd_->Find<ui::List>("list_Macro_KeyDisplay"); }
  std::vector<std::string> TreeTexts() const {
    std::vector<std::string> out;
    // Tree rows are flat, with groups and their macros listed in display order.
    for (int i = 0; i < Tree()->GetCount(); ++i) out.push_back(Tree()->GetItemAt(i)->GetText());
    return out;
  }
  // The library is loaded from disk on every call, so the checks see what was saved rather than
  // what the page holds in memory.
  std::unique_ptr<macro::MacroLibrary> File() const {
    auto lib = std::make_unique<macro::MacroLibrary>(macro::LibraryPaths::Under("."));
    lib->Load();
    return lib;
  }
  // Chooses an item of the context menu that is open.
  void Choose(const char* item) {
    Pump(5);
    // The right-click notify opens the menu as a popup, which activePopupWidget finds.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr) << "no menu open for " << item;
    for (QAction* a : menu->actions()) {
      // Items are matched by objectName, which does not change with the language.
      if (a->objectName() == item) {
        ASSERT_TRUE(a->isEnabled()) << item;
        a->trigger();
        // The menu is closed so that the next Choose finds the menu opened for it, not this one.
        menu->close();
        Pump(10);
        return;
      }
    }
    FAIL() << item << " not in the menu";
  }
  void Key(QWidget* to, QEvent::Type type, int qtKey, uint32_t native, bool repeat = false) {
    // The native argument becomes the native scan code; repeat marks an auto-repeat event.
    QKeyEvent e(type, qtKey, Qt::NoModifier, native, 0, 0, QString(), repeat);
    QApplication::sendEvent(to, &e);
  }
  // Records A, B and C pressed `gapMs` apart (time-stamped like the system's).
  void RecordThreeKeys(quint64 gapMs) {
    ASSERT_TRUE(wnd_->FindControl("btn_Macro_Record")->Click());
    // With a gap g, the presses are stamped 1000+g, 1000+2g and 1000+3g.
    quint64 at = 1000;
    for (auto [qt, native] : {std::pair{Qt::Key_A, kXA}, {Qt::Key_B, kXB}, {Qt::Key_C, kXC}}) {
      QKeyEvent e(QEvent::KeyPress, qt, Qt::NoModifier, native, 0, 0);
      e.setTimestamp(at += gapMs);
      QApplication::sendEvent(Focus(), &e);
    }
    ASSERT_TRUE(wnd_->FindControl("btn_Macro_Record")->Click());  // the stop adds the releases
    Pump(5);
  }
  std::string TimingText() const { return wnd_->FindControl("lab_Macro_Timing")->GetText(); }
  // When no widget has focus, key events go to the window itself.
  QWidget* Focus() const { return QApplication::focusWidget() ? QApplication::focusWidget() : wnd_; }
  void TypeInto(const char* edit, const QString& text) {
    auto* e = wnd_->Find<ui::Edit>(edit);
    ASSERT_NE(e, nullptr);
    e->LineEdit()->setFocus();
    // Select-all followed by Backspace clears the old text; Return then commits the typed value.
    e->LineEdit()->selectAll();
    QTest::keyClick(e->LineEdit(), Qt::Key_Backspace);
    QTest::keyClicks(e->LineEdit(), text);
    QTest::keyClick(e->LineEdit(), Qt::Key_Return);
    Pump(5);
  }

  app::MacroUI* ui_ = nullptr;
  std::vector<std::string> boxes_;
  // By default a confirmation is accepted.
  int answer_ = 1;
};

TEST_F(MacroPageWindowTest, TheMacroTabShowsThePageAndNewMacrosLandInTheFile) {
  EXPECT_TRUE(wnd_->FindControl("btn_Mac")->IsVisible());
  // Index 1 is the macro page.
  EXPECT_EQ(wnd_->Find<ui::TabLayout>("tab_main")->GetCurSel(), 1);
  ASSERT_TRUE(wnd_->FindControl("opt_Macro_AddNewMac")->Click());
  Pump(5);
  // Adding a macro to an empty library first creates a group to hold it, and the new macro (row 1)
  // becomes selected.
  EXPECT_EQ(TreeTexts(), (std::vector<std::string>{"New Group", "New Macro"}));
  EXPECT_EQ(Tree()->GetCurSel(), 1);
  EXPECT_EQ(Tree()->GetItemAt(0)->GetAttribute("noprefix"), "true");
  ASSERT_TRUE(wnd_->FindControl("opt_Macro_AddMacGroup")->Click());
  Pump(5);
  // The second group gets the suffix 0 to keep the names unique, and it comes with its own new
  // macro.
  EXPECT_EQ(TreeTexts(), (std::vector<std::string>{"New Group", "New Macro", "New Group0", "New Macro"}));
  auto lib = File();
  ASSERT_EQ(lib->groups().size(), 2u);
  EXPECT_EQ(macro::Utf16ToUtf8(lib->groups()[1].name), "New Group0");

  // Back to the mouse page and again: the page is where it was.
  ASSERT_TRUE(wnd_->FindControl("btn_Null")->Click());
  EXPECT_EQ(wnd_->Find<ui::TabLayout>("tab_main")->GetCurSel(), 0);
  ASSERT_TRUE(wnd_->FindControl("btn_Mac")->Click());
  // Coming back shows the same four rows; the tree is not rebuilt empty.
  EXPECT_EQ(TreeTexts().size(), 4u);
}

TEST_F(MacroPageWindowTest, EnterCommitsTheRenameAndTheRepeatCount) {
  ASSERT_TRUE(wnd_->FindControl("opt_Macro_AddNewMac")->Click());
  ASSERT_TRUE(wnd_->FindControl("opt_Macro_AddMacGroup")->Click());
  Pump(5);
  // The menu acts on the node pointed at (the first group), not on the
  // selection (the second group's macro).
  ui::Control* first = Tree()->GetItemAt(0);
  wnd_->SendNotify(first, ui::notify::kItemRClick);
  Choose("group_rename");
  auto* edit = wnd_->Find<ui::Edit>("EditGrpNodeAll");
  ASSERT_TRUE(edit->IsVisible());
  EXPECT_EQ(edit->GetText(), "New Group");
  // The result below is "Sniper", not "New GroupSniper", so the edit must open with its text
  // selected.
  QTest::keyClicks(edit->LineEdit(), "Sniper");
  QTest::keyClick(edit->LineEdit(), Qt::Key_Return);
  Pump(5);
  EXPECT_FALSE(edit->IsVisible());
  EXPECT_EQ(macro::Utf16ToUtf8(File()->groups()[0].name), "Sniper");
  EXPECT_EQ(TreeTexts()[0], "Sniper");

  // 70000 is above the 16-bit limit, so both the field and the record are clamped to 65535.
  TypeInto("Edit_Macro_Time", "70000");
  EXPECT_EQ(wnd_->FindControl("Edit_Macro_Time")->GetText(), "65535");
  EXPECT_EQ(File()->groups()[1].macros[0].record.macRpt, 65535);
  // An empty entry becomes 1, the smallest repeat count.
  TypeInto("Edit_Macro_Time", "");
  EXPECT_EQ(wnd_->FindControl("Edit_Macro_Time")->GetText(), "1");
  EXPECT_EQ(File()->groups()[1].macros[0].record.macRpt, 1);
}

TEST_F(MacroPageWindowTest, DeletingAGroupWithMacrosAsksAndCancelKeepsIt) {
  ASSERT_TRUE(wnd_->FindControl("opt_Macro_AddNewMac")->Click());
  Pump(5);
  // The first delete is cancelled, so the group and its macro stay on disk.
  answer_ = 0;
  wnd_->SendNotify(Tree()->GetItemAt(0), ui::notify::kItemRClick);
  Choose("GroupDelete");
  EXPECT_EQ(boxes_, std::vector<std::string>{"DelGroup"});
  EXPECT_EQ(File()->groups().size(), 1u);
  answer_ = 1;
  wnd_->SendNotify(Tree()->GetItemAt(0), ui::notify::kItemRClick);
  Choose("GroupDelete");
  // When confirmed, the delete removes the group together with its macro.
  EXPECT_TRUE(File()->groups().empty());
  EXPECT_TRUE(TreeTexts().empty());
}

TEST_F(MacroPageWindowTest, RecordingTakesTheWindowsKeysWithTheirTiming) {
  ASSERT_TRUE(wnd_->FindControl("opt_Macro_AddNewMac")->Click());
  Pump(5);
  ASSERT_TRUE(wnd_->FindControl("btn_Macro_Record")->Click());
  ASSERT_TRUE(ui_->recording());
  QWidget* focus = Focus();
  // The gaps come from the events' own time stamps, whenever the window gets
  // to them: the pumps in between only let the page react.
  auto key = [&](QEvent::Type type, int qt, uint32_t native, quint64 at, bool repeat = false) {
    QKeyEvent e(type, qt, Qt::NoModifier, native, 0, 0, QString(), repeat);
    e.setTimestamp(at);
    QApplication::sendEvent(Focus(), &e);
    Pump(2);
  };
  // Each press or release stores the gap to the next event. A down gets 137 (50137−50000), A up
  // gets 64 (50201−50137), Tab down gets 0, and Tab up gets 32 (50233−50201).
  key(QEvent::KeyPress, Qt::Key_A, kXA, 50000);
  key(QEvent::KeyPress, Qt::Key_A, kXA, 50040, true);  // auto-repeat: not recorded
  key(QEvent::KeyRelease, Qt::Key_A, kXA, 50137);
  key(QEvent::KeyPress, Qt::Key_Tab, kXTab, 50201);  // Tab is a key like any other
  key(QEvent::KeyRelease, Qt::Key_Tab, kXTab, 50201);
  key(QEvent::KeyPress, Qt::Key_Shift, kXShift, 50233);  // still held at the stop
  EXPECT_EQ(Focus(), focus);                             // Tab moved nothing
  // Five rows are listed because the auto-repeat press was dropped.
  EXPECT_EQ(List()->GetCount(), 5);
  ASSERT_TRUE(wnd_->FindControl("btn_Macro_Record")->Click());
  EXPECT_FALSE(ui_->recording());

  const macro::MacroRecord r = File()->groups()[0].macros[0].record;
  ASSERT_EQ(r.num, 6);  // Shift got its release
  // These are HID usage codes for A, Tab and Left Shift; state 1 is a press and state 2 a release.
  const uint8_t codes[] = {4, 4, 43, 43, 225, 225};
  const uint8_t states[] = {1, 2, 1, 2, 1, 2};
  // Shift's press and the release added at stop both carry 20.
  const uint16_t delays[] = {137, 64, 0, 32, 20, 20};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(r.macVal[i], codes[i]) << i;
    EXPECT_EQ(r.macSta[i], states[i]) << i;
    EXPECT_EQ(r.macDly[i], delays[i]) << i;
  }
}

TEST_F(MacroPageWindowTest, ARecordingStopsWithANoticeWhenTheWindowLosesTheFocus) {
  ASSERT_TRUE(wnd_->FindControl("opt_Macro_AddNewMac")->Click());
  Pump(5);
  ASSERT_TRUE(wnd_->FindControl("btn_Macro_Record")->Click());
  Key(Focus(), QEvent::KeyPress, Qt::Key_B, kXB);
  wnd_->Dispatch(ui::Message{ui::WM_ACTIVATE, ui::WA_INACTIVE, 0, {}}, false);
  EXPECT_FALSE(ui_->recording());
  EXPECT_EQ(boxes_, std::vector<std::string>{"RecordFocus"});
  // Stopping restores the button's text.
  EXPECT_EQ(wnd_->FindControl("btn_Macro_Record")->GetText(), "Record");
  const macro::MacroRecord r = File()->groups()[0].macros[0].record;
  // The release is added at stop for the B that was still held.
  EXPECT_EQ(r.num, 2);  // B and its release
}

TEST_F(MacroPageWindowTest, TheTimingTestReportsItsGapsAndStopsWhenAsked) {
  ASSERT_TRUE(wnd_->FindControl("opt_Macro_AddNewMac")->Click());
  Pump(5);
  // Three presses and their three releases make six events, which is the "5 gaps" below.
  RecordThreeKeys(30);
  ui::Control* test = wnd_->FindControl("btn_Macro_TestPlay");
  ASSERT_TRUE(test->Click());
  EXPECT_TRUE(ui_->timingRunning());
  EXPECT_EQ(test->GetText(), "Stop test");
  ASSERT_TRUE(PumpUntil([&] { return !ui_->timingRunning(); }, 20000)) << TimingText();
  EXPECT_EQ(TimingText().rfind("5 gaps: largest error ", 0), 0u) << TimingText();
  EXPECT_EQ(test->GetText(), "Test timing");

  // A long pass, stopped: the worker answers at its next look at the flag.
  RecordThreeKeys(5000);
  ASSERT_TRUE(test->Click());
  ASSERT_TRUE(test->Click());
  ASSERT_TRUE(PumpUntil([&] { return !ui_->timingRunning(); }, 20000)) << TimingText();
  EXPECT_EQ(TimingText(), "Timing test stopped.");

  // Left running: the page's end stops and joins it.
  ASSERT_TRUE(test->Click());
}

TEST_F(MacroPageWindowTest, EditorsClampTheirEntriesAndApplyIntoTheMacro) {
  ASSERT_TRUE(wnd_->FindControl("opt_Macro_AddNewMac")->Click());
  Pump(5);
  // MenuCommand opens the editor as its own window, found here by its title.
  ui_->MenuCommand("menu_Macro_InsertDelay");
  auto* delay = dynamic_cast<app::MacroEditorBase*>(ui::Window::FindWindowByTitle(app::PopMacroSetDelayWnd::kTitle));
  ASSERT_NE(delay, nullptr);
  EXPECT_EQ(delay->FindControl("lab_Motify_Title")->GetText(), "Insert event");
  auto* d = delay->Find<ui::Edit>("edit_Motify_Delay");
  d->LineEdit()->selectAll();
  // The entry is clamped while it is typed, not when it is applied.
  QTest::keyClicks(d->LineEdit(), "20000");
  EXPECT_EQ(d->GetText(), "10000");
  ASSERT_TRUE(delay->FindControl("btn_Motify_Apply")->Click());
  Pump(10);
  // Applying the editor adds one event row.
  ASSERT_EQ(List()->GetCount(), 1);

  ui_->MenuCommand("menu_Macro_InsertXY");
  auto* xy = dynamic_cast<app::CPopMacroSetWnd*>(ui::Window::FindWindowByTitle(app::CPopMacroSetWnd::kTitle));
  ASSERT_NE(xy, nullptr);
  auto* x = xy->Find<ui::Edit>("edit_Motify_Xvalue");
  x->LineEdit()->selectAll();
  QTest::keyClicks(x->LineEdit(), "99999");
  // X is clamped to 65535 as it is typed.
  EXPECT_EQ(x->GetText(), "65535");
  ASSERT_TRUE(xy->FindControl("chk_Motify_XDirect")->Click());  // right; up stays
  // Enter in the editor applies.
  QTest::keyClick(x->LineEdit(), Qt::Key_Return);
  Pump(10);
  const macro::MacroRecord r = File()->groups()[0].macros[0].record;
  ASSERT_EQ(r.num, 2);
  // The XY event comes first, ahead of the delay inserted earlier, and holds the clamped X.
  EXPECT_EQ(r.Event(0), (macro::MacroEvent{6, macro::kCodeXY, 65535, 0, 10}));
  // The delay keeps the clamped 10000.
  EXPECT_EQ(r.Event(1), (macro::MacroEvent{0, macro::kCodeDelay, 0, 0, 10000}));
}


TEST_F(MacroPageWindowTest, ExportThenImportTwiceAndAnEncryptedRoundTrip) {
  ASSERT_TRUE(wnd_->FindControl("opt_Macro_AddNewMac")->Click());
  Pump(5);
  std::vector<std::vector<std::string>> filters;
  std::string answer;
  // The file dialog stub records the filters it is offered, always picks filter 0, and returns
  // answer; an empty answer means the dialog was cancelled.
  ui_->SetFileDialog([&](bool, const std::vector<std::string>& f, int& filter) {
    filters.push_back(f);
    filter = 0;
    return answer;
  });
  auto group = [&](const char* item) {
    wnd_->SendNotify(Tree()->GetItemAt(0), ui::notify::kItemRClick);
    Choose(item);
  };

  answer = "";  // cancelled: nothing written, nothing said
  group("group_export");
  EXPECT_TRUE(boxes_.empty());
  // The path has no extension, so export appends ".Macro.Config" from filter 0.
  answer = std::filesystem::absolute("out").string();  // the ending is added
  group("group_export");
  EXPECT_EQ(boxes_, std::vector<std::string>{"ExportDone"});
  EXPECT_EQ(filters.back(), std::vector<std::string>{"Config Flie(*.Macro.Config)"});
  ASSERT_TRUE(std::filesystem::exists("out.Macro.Config"));

  answer = std::filesystem::absolute("out.Macro.Config").string();
  // Each import inserts a group right after the one pointed at (index 0) and names it uniquely.
  // The first import, New Group0, is pushed to index 2 when the second import, New Group1, takes
  // index 1.
  group("group_import");
  group("group_import");
  // Import offers three filters, where export offered one.
  EXPECT_EQ(filters.back().size(), 3u);
  auto lib = File();
  ASSERT_EQ(lib->groups().size(), 3u);
  EXPECT_EQ(macro::Utf16ToUtf8(lib->groups()[1].name), "New Group1");  // after the group pointed at
  EXPECT_EQ(macro::Utf16ToUtf8(lib->groups()[2].name), "New Group0");
  // Imported macros keep the guid stored in the file.
  EXPECT_EQ(lib->groups()[1].macros[0].guid, lib->groups()[0].macros[0].guid);

  // Encrypted: export asks for the password, import retries until it fits.
  std::vector<std::string> typed = {"geheim"};
  std::vector<bool> fits;
  // For export the password stub returns "geheim". For import it tries "wrong" and then "geheim"
  // through check, keeping each result.
  ui_->SetPasswordDialog([&](bool encrypt, const app::PassWordWnd::Check& check) -> std::optional<std::string> {
    if (encrypt) return typed.front();
    for (const std::string& t : {std::string("wrong"), std::string("geheim")}) {
      fits.push_back(check(t));
      if (fits.back()) return t;
    }
    return std::nullopt;
  });
  answer = std::filesystem::absolute("secret").string();
  group("group_export_encrypt");
  // Encrypted export appends ".Macro.Config.Encrypt".
  ASSERT_TRUE(std::filesystem::exists("secret.Macro.Config.Encrypt"));
  answer = std::filesystem::absolute("secret.Macro.Config.Encrypt").string();
  group("group_import_decryption");
  // check rejects the wrong password and accepts the right one.
  EXPECT_EQ(fits, (std::vector<bool>{false, true}));
  // The decrypted import adds a fourth group.
  EXPECT_EQ(File()->groups().size(), 4u);
}

}  // namespace
}  // namespace pelmora::testing
