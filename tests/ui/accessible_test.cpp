// What assistive technology sees of a skin window: roles by class, names
// from text, accname or tooltip, layout containers left out, actions that
// act as clicks, values of sliders.

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleValueInterface>
#include <QLineEdit>

#include "ui_fixture.h"

namespace pelmora::testing {
namespace {

class AccessibleTest : public UiTest {
 protected:
  static QAccessibleInterface* Of(ui::Control* c) { return QAccessible::queryAccessibleInterface(c); }
  static std::string Name(QAccessibleInterface* i) { return i->text(QAccessible::Name).toStdString(); }
};

TEST_F(AccessibleTest, RolesAndNamesByClass) {
  RecordingWindow* w = Open(R"(<Window size="600,300"><VerticalLayout name="root">
      <HorizontalLayout>
        <Button name="b_text" text="Apply" tooltip="Write it"/>
        <Button name="b_acc" accname="acc_close" tooltip="Closes"/>
        <Button name="b_tip" tooltip="Devices"/>
        <Option name="o_nav" group="nav" text="Mouse" accrole="tab" selected="true"/>
        <Option name="o_radio" group="dpi" text="400"/>
        <Option name="o_free" text="Loose"/>
        <CheckBox name="c_box" text="Start with the session" selected="true"/>
      </HorizontalLayout>
      <Label name="l_text" text="Hello"/>
      <Label name="l_deco" bkimage="x.png"/>
      <Label name="l_pic" bkimage="x.png" accname="acc_pic"/>
      <Slider name="s" min="0" max="10" value="3"/>
      <Progress name="p" min="0" max="100" value="40"/>
      <Combo name="cb"/>
      <Edit name="e" tooltip="Macro name"/>
      <List name="list"><ListLabelElement name="row" text="Row one"/></List>
      <Control name="spacer"/>
    </VerticalLayout></Window>)");
  // The accname values are keys into these texts, read once the window is the text source: b_acc
  // gets "Close" from "acc_close", while b_tip, with neither text nor accname, is named by its
  // tooltip.
  w->texts = {{"acc_close", "Close"}, {"acc_pic", "Mouse picture"}};
  ui::SetTextSource(w);

  // Each case gives the expected role, name and whether the press action is offered: press is
  // expected for buttons, options, the check box, the combo and the list row, not for labels,
  // slider, progress or list. An Option in a group with accrole "tab" is a page tab, in a group a
  // radio button, and with no group a check box.
  struct Case {
    const char* control;
    QAccessible::Role role;
    const char* name;
    bool press;
  } cases[] = {
      {"b_text", QAccessible::Button, "Apply", true},
      {"b_acc", QAccessible::Button, "Close", true},
      {"b_tip", QAccessible::Button, "Devices", true},
      {"o_nav", QAccessible::PageTab, "Mouse", true},
      {"o_radio", QAccessible::RadioButton, "400", true},
      {"o_free", QAccessible::CheckBox, "Loose", true},
      {"c_box", QAccessible::CheckBox, "Start with the session", true},
      {"l_text", QAccessible::StaticText, "Hello", false},
      {"l_pic", QAccessible::Graphic, "Mouse picture", false},
      {"s", QAccessible::Slider, "", false},
      {"p", QAccessible::ProgressBar, "", false},
      {"cb", QAccessible::ComboBox, "", true},
      {"list", QAccessible::List, "", false},
      {"row", QAccessible::ListItem, "Row one", true},
  };
  for (const auto& c : cases) {
    // SCOPED_TRACE tags each failure with the control name; an ASSERT failure here ends the whole
    // test, not just this case.
    SCOPED_TRACE(c.control);
    QAccessibleInterface* i = Of(w->FindControl(c.control));
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->role(), c.role);
    EXPECT_EQ(Name(i), c.name);
    auto* actions = i->actionInterface();
    // The same press check that MeasureCoverage in accessible_coverage.h uses.
    bool press = actions && actions->actionNames().contains(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(press, c.press);
  }
  // The tooltip describes what a text already names.
  EXPECT_EQ(Of(w->FindControl("b_text"))->text(QAccessible::Description), "Write it");
  // When text or accname gives the name, the tooltip becomes the description instead.
  EXPECT_EQ(Of(w->FindControl("b_acc"))->text(QAccessible::Description), "Closes");
  ASSERT_NE(Of(w->FindControl("l_text"))->textInterface(), nullptr);
  // text takes an end-exclusive range, so characters 1 to 3 of "Hello" give "ell".
  EXPECT_EQ(Of(w->FindControl("l_text"))->textInterface()->text(1, 4), "ell");
  EXPECT_TRUE(Of(w->FindControl("c_box"))->state().checked);
  EXPECT_FALSE(Of(w->FindControl("o_radio"))->state().checked);

  // Layouts, spacers and unnamed pictures are left out: the window's
  // children are the controls themselves, and their parent is the window.
  QAccessibleInterface* win = QAccessible::queryAccessibleInterface(w);
  std::vector<std::string> children;
  for (int n = 0; n < win->childCount(); ++n)
    children.push_back(win->child(n)->object()->objectName().toStdString());
  // b_text is the first control in document order, so it is child 0 once the VerticalLayout and
  // HorizontalLayout are skipped.
  EXPECT_EQ(children.front(), "b_text");
  EXPECT_EQ(std::count(children.begin(), children.end(), "root"), 0);
  EXPECT_EQ(std::count(children.begin(), children.end(), "spacer"), 0);
  EXPECT_EQ(std::count(children.begin(), children.end(), "l_deco"), 0);
  QAccessibleInterface* button = Of(w->FindControl("b_text"));
  // A control nested in two layouts reports the window itself as its parent, and the window finds
  // it at the same index.
  EXPECT_EQ(button->parent()->object(), w);
  EXPECT_EQ(win->indexOfChild(button), 0);
}

TEST_F(AccessibleTest, EditsShowTheirFieldWithTextThatTypingWouldGive) {
  RecordingWindow* w = Open(R"(<Window size="400,60"><HorizontalLayout name="root">
      <Edit name="e" tooltip="Macro name" text="ab"/><Edit name="pw" tooltip="Password" password="true" text="secret"/>
      <Edit name="num" tooltip="Count" numberonly="true" maxchar="3"/></HorizontalLayout></Window>)");
  auto line = [&](const char* n) {
    // Edits are reached through the inner line edit that LineEdit returns, not through the Edit
    // control.
    return QAccessible::queryAccessibleInterface(static_cast<ui::Edit*>(w->FindControl(n))->LineEdit());
  };
  QAccessibleInterface* e = line("e");
  EXPECT_EQ(e->role(), QAccessible::EditableText);
  EXPECT_EQ(Name(e), "Macro name");
  EXPECT_EQ(e->parent()->object(), w) << "the Edit itself is not in the tree";
  QAccessibleInterface* win = QAccessible::queryAccessibleInterface(w);
  // The line edit takes the Edit's place as the window's first child.
  EXPECT_EQ(win->child(0)->object(), e->object());
  EXPECT_TRUE(e->state().editable);
  ASSERT_NE(e->textInterface(), nullptr);
  ASSERT_NE(e->editableTextInterface(), nullptr);
  // Clearing notes leaves only the two edits below to be counted.
  w->notes.clear();
  // Inserting "c" at 2 in "ab" gives "abc"; replacing one character at 0 with "X" gives "Xbc";
  // each edit sends one textchanged note.
  e->editableTextInterface()->insertText(2, "c");
  e->editableTextInterface()->replaceText(0, 1, "X");
  EXPECT_EQ(w->FindControl("e")->GetText(), "Xbc");
  EXPECT_EQ(e->textInterface()->text(0, 3), "Xbc");
  EXPECT_EQ(w->NotesOf("textchanged"), (std::vector<std::string>{"textchanged:e", "textchanged:e"}));

  // A password never leaves as text.
  QAccessibleInterface* pw = line("pw");
  EXPECT_TRUE(pw->state().passwordEdit);
  // Only the absence of the plain password is checked, both in the text range and in the value,
  // not what is shown instead.
  EXPECT_EQ(pw->textInterface()->text(0, 6).toStdString().find("secret"), std::string::npos);
  EXPECT_EQ(pw->text(QAccessible::Value).toStdString().find("secret"), std::string::npos);

  // What the field would refuse from the keyboard it refuses here too.
  QAccessibleInterface* num = line("num");
  // "12x" is refused for its letter and "1234" for going past maxchar 3, each as a whole, so the
  // field stays empty; "42" passes both rules.
  num->editableTextInterface()->insertText(0, "12x");
  num->editableTextInterface()->insertText(0, "1234");
  EXPECT_EQ(w->FindControl("num")->GetText(), "");
  num->editableTextInterface()->insertText(0, "42");
  EXPECT_EQ(w->FindControl("num")->GetText(), "42");
}

TEST_F(AccessibleTest, PressActsAsAClickOnceTheCallerHasItsAnswer) {
  RecordingWindow* w = Open(R"(<Window size="300,60"><HorizontalLayout name="root">
      <Button name="btn" text="Go"/><Button name="off" text="Off" enabled="false"/>
      <CheckBox name="chk" text="Check"/></HorizontalLayout></Window>)");
  w->notes.clear();
  Of(w->FindControl("btn"))->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  Of(w->FindControl("off"))->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  Of(w->FindControl("chk"))->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  // The actions are queued for the event loop rather than run inside doAction, so no click is seen
  // until Pump.
  EXPECT_TRUE(w->NotesOf("click").empty()) << "not inside the caller's request";
  Pump();
  // The disabled button gives no click, and the toggle action clicks the check box, which also
  // selects it.
  EXPECT_EQ(w->NotesOf("click"), (std::vector<std::string>{"click:btn", "click:chk"}));
  EXPECT_TRUE(w->FindControl("chk")->IsSelected());
}

TEST_F(AccessibleTest, SliderValueSetLikeADrag) {
  RecordingWindow* w = Open(R"(<Window size="300,60"><HorizontalLayout name="root">
      <Slider name="s" min="100" max="200" value="150" step="10"/></HorizontalLayout></Window>)");
  QAccessibleValueInterface* v = Of(w->FindControl("s"))->valueInterface();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->currentValue().toInt(), 150);
  EXPECT_EQ(v->minimumValue().toInt(), 100);
  EXPECT_EQ(v->maximumValue().toInt(), 200);
  // The step attribute is reported as the minimum step size.
  EXPECT_EQ(v->minimumStepSize().toInt(), 10);
  w->notes.clear();
  // Each set value sends a valuechanged note as a drag would; 999 is held at the maximum, so the
  // second note carries 200.
  v->setCurrentValue(170);
  v->setCurrentValue(999);  // held at the maximum
  EXPECT_EQ(w->FindControl("s")->GetValue(), 200);
  EXPECT_EQ(w->NotesOf("valuechanged"), (std::vector<std::string>{"valuechanged:s:170:0", "valuechanged:s:200:0"}));
}

}  // namespace
}  // namespace pelmora::testing
