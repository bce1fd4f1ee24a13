// Keyboard operation of skin windows: the focus ring, Enter and Space where
// a window keeps them from mouse-pressed buttons, arrows on sliders and
// combos, Escape in owned windows.

#include <QLineEdit>
#include <QTest>

#include "ui_fixture.h"

namespace pelmora::testing {
namespace {

// Drives skin windows built from inline XML with Qt focus changes and key events, then checks the
// window's recorded notes, control values and grabbed images. Each test opens its window with the
// fixture's Open, which returns a RecordingWindow that collects notes as "type:name:..." strings.
// The notes are cleared before the keys act, so only the keys' effects remain. The reason a
// control got focus decides whether it takes Enter and Space and whether it draws a ring. Arrow,
// Home and End keys step sliders and combos. Escape either clicks the control a window names in
// its escape attribute or closes an owned window.
class KeyboardTest : public UiTest {};

TEST_F(KeyboardTest, EnterAndSpaceGoToEditsAndToControlsReachedWithTheKeyboard) {
  RecordingWindow* w = Open(R"(<Window size="300,60"><HorizontalLayout name="root">
      <Button name="a" text="A"/><Button name="b" text="B"/><Edit name="e"/></HorizontalLayout></Window>)");
  auto* a = w->FindControl("a");
  // One row per focus reason: only the keyboard reasons, tab and back tab, should make the control
  // take Enter and Space and report keyboard focus.
  struct Case {
    const char* what;
    Qt::FocusReason reason;
    bool wants;
  } cases[] = {{"tab", Qt::TabFocusReason, true},
               {"back tab", Qt::BacktabFocusReason, true},
               {"mouse", Qt::MouseFocusReason, false},
               {"program", Qt::OtherFocusReason, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Focus goes to b first so that the next setFocus on a is a real change carrying c.reason; Qt
    // sends no new focus event to a widget that already has focus.
    w->FindControl("b")->setFocus(Qt::OtherFocusReason);
    a->setFocus(c.reason);
    EXPECT_EQ(ui::WantsEnterAndSpace(a), c.wants);
    EXPECT_EQ(a->HasKeyboardFocus(), c.wants);
  }
  auto* edit = static_cast<ui::Edit*>(w->FindControl("e"));
  // The edit's inner QLineEdit takes Enter and Space however it got focus, and a null widget takes
  // none.
  EXPECT_TRUE(ui::WantsEnterAndSpace(edit->LineEdit()));
  EXPECT_FALSE(ui::WantsEnterAndSpace(nullptr));
  // The ring shows only for keyboard focus.
  w->FindControl("b")->setFocus(Qt::OtherFocusReason);
  a->setFocus(Qt::TabFocusReason);
  // The same control is grabbed after tab focus and after mouse focus; the two images differ only
  // if the keyboard case draws something the mouse case does not.
  QImage ring = a->grab().toImage();
  w->FindControl("b")->setFocus(Qt::OtherFocusReason);
  a->setFocus(Qt::MouseFocusReason);
  QImage plain = a->grab().toImage();
  EXPECT_NE(ring, plain);
}

TEST_F(KeyboardTest, ArrowsMoveSlidersAndCombos) {
  RecordingWindow* w = Open(R"(<Window size="300,60"><HorizontalLayout name="root">
      <Slider name="s" min="0" max="100" value="50" step="5"/>
      <Combo name="c"><ListLabelElement text="one"/><ListLabelElement text="two"/></Combo>
      </HorizontalLayout></Window>)");
  auto* s = w->FindControl("s");
  EXPECT_EQ(s->focusPolicy(), Qt::StrongFocus);
  // Notes from opening the window are dropped, so the list checked below holds only the key
  // presses' notes.
  w->notes.clear();
  QTest::keyClick(s, Qt::Key_Right);
  QTest::keyClick(s, Qt::Key_Up);
  QTest::keyClick(s, Qt::Key_Left);
  // With step 5 from 50, Right gives 55, Up gives 60 and Left goes back to 55, so Up moves the
  // same way as Right.
  EXPECT_EQ(s->GetValue(), 55);
  QTest::keyClick(s, Qt::Key_End);
  EXPECT_EQ(s->GetValue(), 100);
  QTest::keyClick(s, Qt::Key_Right);  // at the end: no change, no note
  QTest::keyClick(s, Qt::Key_Home);
  EXPECT_EQ(s->GetValue(), 0);
  // Each note reads valuechanged:name:value:0. Right at 100 adds nothing, and the note for Home at
  // 0 is the bare valuechanged:s.
  EXPECT_EQ(w->NotesOf("valuechanged"),
            (std::vector<std::string>{"valuechanged:s:55:0", "valuechanged:s:60:0", "valuechanged:s:55:0",
                                      "valuechanged:s:100:0", "valuechanged:s"}));

  auto* c = static_cast<ui::Combo*>(w->FindControl("c"));
  c->SelectItem(0, false);
  QTest::keyClick(c, Qt::Key_Down);
  // Down on the last item keeps index 1 and raises no note, which is why only two itemselect notes
  // follow.
  QTest::keyClick(c, Qt::Key_Down);  // at the last item
  EXPECT_EQ(c->GetCurSel(), 1);
  QTest::keyClick(c, Qt::Key_Up);
  EXPECT_EQ(c->GetCurSel(), 0);
  // itemselect notes carry the new index and then the old one: 0 to 1 gives c:1:0, and 1 to 0
  // gives c:0:1.
  EXPECT_EQ(w->NotesOf("itemselect"), (std::vector<std::string>{"itemselect:c:1:0", "itemselect:c:0:1"}));
}

TEST_F(KeyboardTest, EscapePressesTheCancelControlOrClosesAnOwnedWindow) {
  RecordingWindow* owner = Open(R"(<Window size="300,100"><HorizontalLayout name="root">
      <Button name="b" text="B"/></HorizontalLayout></Window>)");
  // escape="no" names the control that Escape clicks in this window, so Escape pressed on yes
  // clicks no instead of closing the window.
  Write("skin/cancel.xml", R"(<Window size="200,80" escape="no"><HorizontalLayout name="root">
      <Button name="yes" text="Yes"/><Button name="no" text="No"/></HorizontalLayout></Window>)");
  auto* box = new RecordingWindow("cancel.xml");  // the owner deletes it
  ASSERT_TRUE(box->Create(owner, "box"));
  box->ShowWindow();
  QTest::keyClick(box->FindControl("yes"), Qt::Key_Escape);
  EXPECT_EQ(box->NotesOf("click"), std::vector<std::string>{"click:no"});

  Write("skin/plain.xml", R"(<Window size="200,80"><HorizontalLayout name="root">
      <Button name="ok" text="OK"/></HorizontalLayout></Window>)");
  auto* plain = new RecordingWindow("plain.xml");
  ASSERT_TRUE(plain->Create(owner, "plain"));
  plain->ShowWindow();
  QTest::keyClick(plain->FindControl("ok"), Qt::Key_Escape);
  // Without an escape attribute, Escape destroys an owned window.
  EXPECT_TRUE(plain->IsDestroyed());
  // The main window stays.
  QTest::keyClick(owner->FindControl("b"), Qt::Key_Escape);
  // A window created without an owner stays open on Escape.
  EXPECT_FALSE(owner->IsDestroyed());
}

}  // namespace
}  // namespace pelmora::testing
