// Accessible coverage of the program's windows, offscreen: every control a
// user acts on has a name and its action. The e2e tests count the same over
// AT-SPI; this also reaches the windows they cannot open from outside (the
// DPI notice needs a key pressed on the mouse).

#include <QCoreApplication>
#include <cstdio>

#include "app/app_messages.h"
#include "app/msg_wnd.h"
#include "app/pop_push.h"
#include "app_fixture.h"
#include "support/accessible_coverage.h"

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

}  // namespace
}  // namespace pelmora::testing
