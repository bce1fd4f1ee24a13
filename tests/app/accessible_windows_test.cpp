// Accessible coverage of the program's windows, offscreen: every control a
// user acts on has a name and its action. The e2e tests count the same over
// AT-SPI; this also reaches the windows they cannot open from outside (the
// DPI notice needs a key pressed on the mouse).

#include <QAccessible>
#include <QCoreApplication>
#include <QLineEdit>
#include <cstdio>

#include "app/app_messages.h"
#include "app/msg_wnd.h"
#include "app/pop_push.h"
#include "app_fixture.h"
#include "support/accessible_coverage.h"
#include "ui/edit.h"
#include "ui/container.h"

namespace pelmora::testing {
namespace {

void Expect(const char* window, QObject* w) {
  AccessibleCoverage c = MeasureCoverage(w);
  std::printf("coverage %s: %d/%d\n", window, c.covered, c.total);
  EXPECT_GT(c.total, 0) << window;
  EXPECT_EQ(c.missing, std::vector<std::string>{}) << window;
}

TEST_F(MainWndTest, EveryWindowNamesItsControls) {
  Set("Set", "DpiPopEn", "1");
  Set("Device", "OKA_GM1En", "1");
  Start({"gm1", "gm2"});
  Expect("main window", wnd_);

  wnd_->Dispatch(ui::Message{app::kMsgDpiLevel, 2 + (5 << 8), wnd_->SelDevice(), {}});  // from the DPI key
  ASSERT_TRUE(wnd_->PushWindow()->IsShown());
  Expect("DPI notice", wnd_->PushWindow());

  for (int type : {0, 1, 2, 3}) {
    auto* box = new app::CMsgWnd(type, false);
    ASSERT_TRUE(box->Create(wnd_, app::CMsgWnd::kTitle, ui::Window::kToolWindow));
    box->SetTexts("Title", "Text");
    box->ShowWindow();
    Pump();
    Expect(box->GetSkinFile().c_str(), box);
    box->Close(0);
    delete box;
  }
}

// A screen reader reads the whole tree at once and keeps the names it read,
// so a page's fields are named also while another page is shown.
TEST_F(MainWndTest, FieldsOfAPageNotShownAreNamed) {
  Start({"gm1"});
  auto* tab = wnd_->Find<ui::TabLayout>("tab_main");
  ASSERT_NE(tab, nullptr);
  ASSERT_NE(tab->GetCurSel(), 1);  // the macro page is not the one shown
  const std::pair<const char*, const char*> fields[] = {{"Edit_Macro_Time", "Repeat count"},
                                                        {"edit_Macro_MinRandomDelay", "Shortest random delay in ms"},
                                                        {"edit_Macro_MaxRandomDelay", "Longest random delay in ms"}};
  for (const auto& [name, accessibleName] : fields) {
    SCOPED_TRACE(name);
    auto* edit = wnd_->Find<ui::Edit>(name);
    ASSERT_NE(edit, nullptr);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(edit->LineEdit());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(QAccessible::Name).toStdString(), accessibleName);
  }
}

}  // namespace
}  // namespace pelmora::testing
