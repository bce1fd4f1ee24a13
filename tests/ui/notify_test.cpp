// Notifications: the same names and integers whether the program calls
// Click()/Select() or the user clicks, drags and types.

#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include "ui_fixture.h"

namespace pelmora::testing {
namespace {

using Notes = std::vector<std::string>;

// The notes of the listed types, in order (focus and hover notes aside).
Notes Only(const Notes& notes, std::initializer_list<std::string> types) {
  Notes out;
  for (const auto& n : notes) {
    for (const auto& t : types) {
      // rfind starting at 0 is a prefix test: the note must begin with the type followed by a
      // colon, so "click" does not match "itemclick:...".
      if (n.rfind(t + ":", 0) == 0) out.push_back(n);
    }
  }
  return out;
}

class NotifyTest : public UiTest {};

TEST_F(NotifyTest, ButtonClickFromProgramAndMouse) {
  RecordingWindow* w = Open(R"(<Window size="200,100"><HorizontalLayout name="root">
      <Button name="btn_a" width="50"/><Button name="btn_off" width="50" enabled="false"/>
      <Button name="btn_hidden" width="50" visible="false"/><Label name="lab"/></HorizontalLayout></Window>)");
  w->notes.clear();
  // Click returns whether a click was raised: a disabled or hidden button returns false and adds
  // no note.
  EXPECT_TRUE(w->FindControl("btn_a")->Click());
  EXPECT_FALSE(w->FindControl("btn_off")->Click());
  EXPECT_FALSE(w->FindControl("btn_hidden")->Click());
  EXPECT_EQ(w->NotesOf("click"), Notes{"click:btn_a"});
  // The real click on btn_a adds the second note, and the click on the disabled button adds none.
  QTest::mouseClick(w->FindControl("btn_a"), Qt::LeftButton);
  QTest::mouseClick(w->FindControl("btn_off"), Qt::LeftButton);
  // Press inside, release outside: no click.
  QTest::mousePress(w->FindControl("btn_a"), Qt::LeftButton, {}, QPoint(5, 5));
  // 120,5 is outside the 50-pixel-wide button, so the release ends the press without a click.
  QTest::mouseRelease(w->FindControl("btn_a"), Qt::LeftButton, {}, QPoint(120, 5));
  EXPECT_EQ(w->NotesOf("click"), (Notes{"click:btn_a", "click:btn_a"}));
}

TEST_F(NotifyTest, OptionGroupsKeepOneSelected) {
  RecordingWindow* w = Open(R"(<Window size="300,60"><HorizontalLayout name="root">
      <Option name="opt_1" group="nav" selected="true"/><Option name="opt_2" group="nav"/>
      <Option name="opt_3" group="nav"/><Option name="opt_other" group="dpi" selected="true"/>
      <CheckBox name="chk"/></HorizontalLayout></Window>)");
  auto sel = [&](const char* n) { return w->FindControl(n)->IsSelected(); };
  EXPECT_TRUE(sel("opt_1"));
  w->notes.clear();
  // Selecting opt_2 clears opt_1 in group nav, and opt_1 gets no note for losing its selection.
  w->FindControl("opt_2")->Select();
  EXPECT_TRUE(sel("opt_2"));
  EXPECT_FALSE(sel("opt_1"));
  EXPECT_TRUE(sel("opt_other")) << "another group is untouched";
  // Only the newly selected option reports the change.
  EXPECT_EQ(w->NotesOf("selectchanged"), Notes{"selectchanged:opt_2"});
  // A click raises "click" first, then selects.
  w->notes.clear();
  QTest::mouseClick(w->FindControl("opt_3"), Qt::LeftButton);
  EXPECT_EQ(Only(w->notes, {"click", "selectchanged"}), (Notes{"click:opt_3", "selectchanged:opt_3"}));
  // Clicking the selected option of a group changes nothing.
  w->notes.clear();
  // opt_3 is already selected after the mouse click above, so this click changes nothing in the
  // group.
  w->FindControl("opt_3")->Click();
  EXPECT_EQ(w->NotesOf("selectchanged"), Notes{});
  // A check box toggles and reports both ways.
  w->FindControl("chk")->Click();
  w->FindControl("chk")->Click();
  // Two toggles give two notes and leave the box unchecked.
  EXPECT_EQ(w->NotesOf("selectchanged"), (Notes{"selectchanged:chk", "selectchanged:chk"}));
  EXPECT_FALSE(sel("chk"));
}

TEST_F(NotifyTest, ListRowsFromFragmentsSelectAndClick) {
  Write(
      "skin/row_file.xml",
      R"(<ListContainerElement height="30"><Label name="row_label" text="from file"/></ListContainerElement>)");
  RecordingWindow* w = Open(R"(<Window size="200,200">
      <Fragment name="row"><ListContainerElement height="30">
        <HorizontalLayout><Label name="row_label"/><Button name="row_btn" width="40"/></HorizontalLayout>
      </ListContainerElement></Fragment>
      <VerticalLayout name="root"><List name="list_a" itemselectedbkcolor="#FF00FF00"/></VerticalLayout></Window>)");
  auto* list = w->Find<ui::List>("list_a");
  // AddFromFragment takes either the name of a Fragment in the window or a file name under skin;
  // an unknown name returns nullptr and adds no row.
  ui::Control* r0 = list->AddFromFragment("row");
  ui::Control* r1 = list->AddFromFragment("row");
  ui::Control* r2 = list->AddFromFragment("row_file.xml");
  ASSERT_TRUE(r0 && r1 && r2);
  EXPECT_EQ(list->AddFromFragment("no_such_fragment"), nullptr);
  EXPECT_EQ(list->GetCount(), 3);
  // Row notes such as itemclick carry the row's object name, so the rows are named here.
  r0->setObjectName("row0");
  r1->setObjectName("row1");
  EXPECT_EQ(r2->findChild<ui::Label*>("row_label")->GetText(), "from file");
  EXPECT_EQ(r1->GetAttribute("selectedbkcolor"), "#FF00FF00") << "list item attributes reach the rows";
  Pump();
  w->notes.clear();
  // A click on a label inside the row clicks the row.
  QTest::mouseClick(r1->findChild<ui::Label*>("row_label"), Qt::LeftButton);
  // itemselect notes carry the list name, the new index and the old one; -1 means nothing was
  // selected before.
  EXPECT_EQ(Only(w->notes, {"itemclick", "itemselect"}), (Notes{"itemclick:row1", "itemselect:list_a:1:-1"}));
  EXPECT_EQ(list->GetCurSel(), 1);
  EXPECT_TRUE(r1->IsSelected());
  // A button in a row keeps its own click.
  w->notes.clear();
  QTest::mouseClick(r0->findChild<ui::Button*>("row_btn"), Qt::LeftButton);
  // The button inside row 0 raises only its own click; the row is neither clicked nor selected.
  EXPECT_EQ(Only(w->notes, {"click", "itemclick", "itemselect"}), Notes{"click:row_btn"});
  // Program selection; right click and double click.
  w->notes.clear();
  // Selecting 0 from 1 gives itemselect:list_a:0:1. The right click and double click that follow
  // add itemrclick and itemactivate but no further itemselect.
  list->SelectItem(0);
  QTest::mouseClick(r0, Qt::RightButton, {}, QPoint(5, 5));
  QTest::mouseDClick(r0, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(w->NotesOf("itemselect"), Notes{"itemselect:list_a:0:1"});
  EXPECT_EQ(w->NotesOf("itemrclick"), Notes{"itemrclick:row0"});
  EXPECT_EQ(w->NotesOf("itemactivate"), Notes{"itemactivate:row0"});
  // Removing a row above the selection keeps the same row selected.
  list->SelectItem(2, false);
  list->RemoveAt(0);
  // Removing row 0 moves the old index 2 down to 1, and the selection follows it.
  EXPECT_EQ(list->GetCurSel(), 1);
  EXPECT_TRUE(r2->IsSelected());
}

TEST_F(NotifyTest, ComboSliderEditAndTab) {
  RecordingWindow* w = Open(R"(<Window size="300,300"><VerticalLayout name="root">
      <Combo name="combo_rate" height="30"><ListLabelElement text="125 Hz"/><ListLabelElement text="500 Hz"/>
        <ListLabelElement text="1000 Hz"/></Combo>
      <Slider name="slider_a" height="20" min="0" max="100" value="10" thumbsize="10,10"/>
      <Edit name="edit_a" height="30"/>
      <TabLayout name="tab_main"><Label name="p0"/><Label name="p1"/></TabLayout>
    </VerticalLayout></Window>)");
  w->notes.clear();
  auto* combo = w->Find<ui::Combo>("combo_rate");
  // Clicking the combo opens its drop-down menu; predropdown is noted before dropdown.
  combo->Click();
  ASSERT_NE(combo->DropDown(), nullptr);
  EXPECT_EQ(Only(w->notes, {"predropdown", "dropdown"}),
            (Notes{"predropdown:combo_rate", "dropdown:combo_rate"}));
  // Triggering the third menu action selects index 2. The note's old index is 0, the item the
  // combo started on.
  combo->DropDown()->actions().at(2)->trigger();
  EXPECT_EQ(w->NotesOf("itemselect"), Notes{"itemselect:combo_rate:2:0"});
  EXPECT_EQ(combo->GetText(), "1000 Hz");
  combo->SelectItem(1);
  // The program's SelectItem reports too, from the old index 2 to the new index 1.
  EXPECT_EQ(w->NotesOf("itemselect").back(), "itemselect:combo_rate:1:2");

  // Dragging the slider reports the value once, on release.
  auto* slider = w->Find<ui::Slider>("slider_a");
  w->notes.clear();
  // The press, move and release all happen on the slider's middle row.
  int y = slider->height() / 2;
  QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(5, y));
  QTest::mouseMove(slider, QPoint(slider->width() / 2, y));
  // The release 5 pixels from the right end sets the value to 100, and the whole drag gives a
  // single note.
  QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() - 5, y));
  EXPECT_EQ(slider->GetValue(), 100);
  EXPECT_EQ(w->NotesOf("valuechanged"), Notes{"valuechanged:slider_a:100:0"});
  slider->SetValue(40);  // the program's changes are silent
  EXPECT_EQ(w->NotesOf("valuechanged").size(), 1u);

  auto* edit = w->Find<ui::Edit>("edit_a");
  w->notes.clear();
  // Clicking the edit hands focus to its inner line edit; Pump lets that focus arrive before
  // typing starts.
  edit->Click();
  Pump();
  QTest::keyClicks(edit->LineEdit(), "ab");
  QTest::keyClick(edit->LineEdit(), Qt::Key_Return);
  EXPECT_EQ(edit->GetText(), "ab");
  // Each typed character gives one textchanged note, so "ab" gives two; Return gives one return
  // note.
  EXPECT_EQ(w->NotesOf("textchanged").size(), 2u);
  EXPECT_EQ(w->NotesOf("return"), Notes{"return:edit_a"});
  edit->SetText("program");
  EXPECT_EQ(w->NotesOf("textchanged").size(), 2u);

  w->notes.clear();
  auto* tab = w->Find<ui::TabLayout>("tab_main");
  tab->SelectItem(1);
  // Selecting the page that is already current adds no second tabselect note.
  tab->SelectItem(1);
  EXPECT_EQ(Only(w->notes, {"tabselect"}), Notes{"tabselect:tab_main:1:0"});
  // Pages other than the current one are hidden.
  EXPECT_FALSE(w->FindControl("p0")->IsVisible());
}

TEST_F(NotifyTest, TreeNodesNestExpandAndNotify) {
  RecordingWindow* w = Open(R"(<Window size="200,300"><VerticalLayout name="root">
      <TreeView name="tre_Macro_GroupDisplay">
        <TreeNode name="grp1" text="Group 1" height="24"><TreeNode name="m1" text="Macro 1" height="24"/>
          <TreeNode name="m2" text="Macro 2" height="24"/></TreeNode>
        <TreeNode name="grp2" text="Group 2" height="24"/>
      </TreeView></VerticalLayout></Window>)");
  auto* tree = w->Find<ui::TreeView>("tre_Macro_GroupDisplay");
  auto* grp1 = w->Find<ui::TreeNode>("grp1");
  auto* m2 = w->Find<ui::TreeNode>("m2");
  // The count includes nested nodes: the rows are grp1, m1, m2 and grp2.
  ASSERT_EQ(tree->GetCount(), 4);
  EXPECT_EQ(tree->GetItemAt(2), m2) << "children follow their parent in the rows";
  EXPECT_EQ(grp1->GetChildCount(), 2);
  EXPECT_EQ(m2->GetParentNode(), grp1);
  EXPECT_EQ(m2->GetLevel(), 1);
  // A new child goes after the parent's last descendant.
  auto* m3 = new ui::TreeNode;
  m3->SetName("m3");
  ASSERT_TRUE(grp1->AddChildNode(m3));
  // Index 3 places m3 after m2 (index 2) and before grp2, which moves to index 4.
  EXPECT_EQ(tree->GetItemIndex(m3), 3);
  // Collapsing a group hides every descendant, the newly added m3 included.
  grp1->SetExpanded(false);
  EXPECT_FALSE(m2->IsVisible());
  EXPECT_FALSE(m3->IsVisible());
  grp1->SetExpanded(true);
  EXPECT_TRUE(m3->IsVisible());
  w->notes.clear();
  QTest::mouseDClick(m2, Qt::LeftButton, {}, QPoint(60, 10));
  EXPECT_EQ(w->NotesOf("treeitemdbclick"), Notes{"treeitemdbclick:m2"});
  // Removing a group removes its macros.
  ASSERT_TRUE(tree->RemoveNode(grp1));
  EXPECT_EQ(tree->GetCount(), 1);
  EXPECT_EQ(tree->RootNodes().front()->GetName(), "grp2");
}

}  // namespace
}  // namespace pelmora::testing

namespace pelmora::testing {
namespace {

TEST_F(NotifyTest, AnimLayoutPlaysOneEffectAtATime) {
  RecordingWindow* w = Open(R"(<Window size="100,100"><AnimLayout name="animlayout" duration="30">
      <Label name="DPIText" text="DPI" bkcolor="#FFFF0000"/></AnimLayout></Window>)");
  auto* anim = w->Find<ui::AnimLayout>("animlayout");
  std::vector<int> finished;
  anim->SetFinishedCallback([&](int type) { finished.push_back(type); });
  // Start takes an effect type and a second int, and returns false for a type it does not know,
  // such as 5.
  EXPECT_FALSE(anim->Start(5, 1)) << "unknown effect";
  ASSERT_TRUE(anim->Start(ui::AnimLayout::kShow, 1));
  // While an effect is playing, a new Start is refused.
  EXPECT_FALSE(anim->Start(ui::AnimLayout::kHide, 0)) << "refused while playing";
  // The finished callback receives the type of the effect that ended; the wait gives up after 5000
  // ms.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !finished.empty(); }, 5000));
  EXPECT_EQ(finished, std::vector<int>{ui::AnimLayout::kShow});
  EXPECT_EQ(PixelOf(w, 50, 50), QColor(255, 0, 0)) << "content paints normally after the show";
  // Once the show has finished, a hide is accepted.
  ASSERT_TRUE(anim->Start(ui::AnimLayout::kHide, 0));
  ASSERT_TRUE(QTest::qWaitFor([&] { return finished.size() == 2; }, 5000));
  EXPECT_FALSE(anim->IsPlaying());
}

}  // namespace
}  // namespace pelmora::testing
