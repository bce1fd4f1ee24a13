// The message window: its skin by type, its results and the quit flag.

#include "app/msg_wnd.h"

#include <QTimer>

#include "app_fixture.h"

namespace pelmora::testing {
namespace {

using MsgWndTest = MainWndTest;

// Each case pairs a type with the skin file it must load; types 0 and 7 both expect msg2.xml.
TEST_F(MsgWndTest, TypePicksTheSkin) {
  const std::pair<int, const char*> cases[] = {
      {1, "msg.xml"}, {2, "msg3.xml"}, {3, "msg4.xml"}, {0, "msg2.xml"}, {7, "msg2.xml"}};
  for (const auto& [type, skin] : cases) {
    app::CMsgWnd w(type);
    EXPECT_EQ(w.GetSkinFile(), skin);
    // Create must succeed before FindControl can find anything; on failure the message names the
    // skin and gives LoadError's text.
    ASSERT_TRUE(w.Create(nullptr, app::CMsgWnd::kTitle)) << skin << ": " << w.LoadError();
    // Every skin, whatever its type, must carry these three controls.
    for (const char* name : {"MessageTitle", "MessageText", "closebtn"})
      EXPECT_NE(w.FindControl(name), nullptr) << skin << " lacks " << name;
    // Each window is closed with result 0 before the next case creates another with the same
    // title.
    w.Close(0);
  }
}

// Runs a modal box and acts on it once it shows.
int RunBox(int type, const std::function<void(app::CMsgWnd&)>& act) {
  // MessageBox runs modally and returns only once the box closes, so the action is queued first on
  // a 20 ms timer; the timer fires inside the modal loop, finds the box by its title and acts on
  // it.
  QTimer::singleShot(20, [act] {
    auto* box = dynamic_cast<app::CMsgWnd*>(ui::Window::FindWindowByTitle(app::CMsgWnd::kTitle));
    // An ASSERT here returns only from the lambda, so act is skipped when no box was found.
    ASSERT_NE(box, nullptr);
    act(*box);
  });
  // The value returned is the box's result, 1 or 0 in the cases below.
  return app::CMsgWnd::MessageBox(nullptr, "Title", "Text", type, "Yes", "No");
}

TEST_F(MsgWndTest, ModalResults) {
  struct Case {
    const char* what;
    int type;
    std::function<void(app::CMsgWnd&)> act;
    int result;
  };
  // Type 1 boxes are answered through their confirm and cancel buttons and type 3 through its
  // close button; a plain close request gives the same 0 as cancel.
  const Case cases[] = {
      {"confirm", 1, [](app::CMsgWnd& w) { w.FindControl("confirm_btn")->Click(); }, 1},
      {"cancel", 1, [](app::CMsgWnd& w) { w.FindControl("cancel_btn")->Click(); }, 0},
      {"close button", 3, [](app::CMsgWnd& w) { w.FindControl("closebtn")->Click(); }, 0},
      {"close request", 1, [](app::CMsgWnd& w) { w.close(); }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RunBox(c.type, c.act), c.result);
    // Pending events run between cases, so a box that is closing is gone before the next case
    // looks up the title.
    Pump();
  }
}

TEST_F(MsgWndTest, TextsGivenReplaceTheSkinsAndEmptyOnesKeepThem) {
  app::CMsgWnd w(1);
  ASSERT_TRUE(w.Create(nullptr, app::CMsgWnd::kTitle));
  // The skin's own cancel text is read first so the empty fourth argument can be shown to leave it
  // unchanged.
  std::string cancel = w.FindControl("cancel_btn")->GetText();
  // The arguments are title, body, confirm and cancel, in that order.
  w.SetTexts("T", "Body", "Go", "");
  EXPECT_EQ(w.FindControl("MessageTitle")->GetText(), "T");
  EXPECT_EQ(w.FindControl("MessageText")->GetText(), "Body");
  EXPECT_EQ(w.FindControl("confirm_btn")->GetText(), "Go");
  EXPECT_EQ(w.FindControl("cancel_btn")->GetText(), cancel);
  w.Close(0);
}

TEST_F(MsgWndTest, QuitFlagEndsTheProgramOnConfirmAndCloseOnly) {
  int quits = 0;
  // The handler counts quit requests instead of ending the test process.
  app::CMsgWnd::SetQuitHandler([&] { ++quits; });
  const std::pair<const char*, int> cases[] = {{"confirm_btn", 1}, {"closebtn", 1}};
  for (const auto& [button, expected] : cases) {
    quits = 0;
    // The second argument is the quit flag; with it set, both the confirm and the close button of
    // a type 2 window must quit once.
    auto* w = new app::CMsgWnd(2, true);
    // The window deletes itself as it closes, so the test never deletes w.
    w->SetDeleteOnFinal(true);
    ASSERT_TRUE(w->Create(nullptr, app::CMsgWnd::kTitle));
    w->ShowWindow(true);
    ASSERT_TRUE(w->FindControl(button)->Click());
    EXPECT_EQ(quits, expected) << button;
    EXPECT_TRUE(w->IsDestroyed());
    Pump();
  }
  // Without the flag the same clicks only close.
  quits = 0;
  // Same clicks without the flag: confirm only closes the window and the count stays 0.
  app::CMsgWnd plain(1, false);
  ASSERT_TRUE(plain.Create(nullptr, app::CMsgWnd::kTitle));
  plain.FindControl("confirm_btn")->Click();
  EXPECT_EQ(quits, 0);
}

TEST_F(MsgWndTest, ModelessWindowShowsAndClosesItself) {
  app::CMsgWnd* w = app::CMsgWnd::ShowModeless(nullptr, "Note", "Too many macros", "OK");
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->Type(), 0);
  EXPECT_EQ(w->FindControl("MessageText")->GetText(), "Too many macros");
  EXPECT_EQ(w->FindControl("cancel_btn")->GetText(), "OK");
  w->FindControl("cancel_btn")->Click();
  EXPECT_TRUE(w->IsDestroyed());
  Pump();
}

}  // namespace
}  // namespace pelmora::testing
