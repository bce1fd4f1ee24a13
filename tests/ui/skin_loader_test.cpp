// Building windows from skin files: classes, names, fonts and defaults,
// fragments and includes, layout of the control tree, load failures.

#include "ui_fixture.h"

namespace pelmora::testing {
namespace {

const char* kSkin = R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="400,300" caption="0,0,0,30">
  <Font id="0" name="DejaVu Sans" size="13" default="true"/>
  <Font id="big" name="DejaVu Sans" size="20" bold="true"/>
  <Default name="Button" value="textcolor=&quot;#FF112233&quot; height=&quot;24&quot;"/>
  <VerticalLayout name="root" bkcolor="#FF101010">
    <HorizontalLayout name="top" height="40">
      <Label name="lab_title" text="Title" font="big"/>
      <Button name="btn_close" width="30"/>
    </HorizontalLayout>
    <TabLayout name="tab_main" selectedid="1">
      <Container name="page0"><Text name="txt_a" text="a"/></Container>
      <VerticalLayout name="page1">
        <Option name="opt_a" group="g"/><CheckBox name="chk_a"/><Edit name="edit_a"/>
        <Slider name="slider_a"/><Progress name="prog_a"/>
        <Combo name="combo_a"><ListLabelElement text="one"/><ListLabelElement text="two"/></Combo>
        <List name="list_a"/><TreeView name="tre_a"/>
        <VerticalLayoutEx name="vex"/><AnimLayout name="anim"/>
        <Include source="part.xml"/>
      </VerticalLayout>
    </TabLayout>
    <Button name="btn_float" float="true" pos="10,200,60,220"/>
  </VerticalLayout>
</Window>)";

class SkinLoaderTest : public UiTest {};

TEST_F(SkinLoaderTest, BuildsEveryClassFindableByName) {
  Write("skin/part.xml", R"(<Label name="lab_included" text="inc"/>)");
  RecordingWindow* w = Open(kSkin);
  ASSERT_TRUE(w->IsCreated());
  struct Case {
    const char* name;
    const char* cls;
  } cases[] = {
      {"root", "VerticalLayoutUI"},  {"top", "HorizontalLayoutUI"}, {"lab_title", "LabelUI"},
      {"btn_close", "ButtonUI"},     {"tab_main", "TabLayoutUI"},   {"page0", "ContainerUI"},
      {"txt_a", "TextUI"},           {"opt_a", "OptionUI"},         {"chk_a", "CheckBoxUI"},
      {"edit_a", "EditUI"},          {"slider_a", "SliderUI"},      {"prog_a", "ProgressUI"},
      {"combo_a", "ComboUI"},        {"list_a", "ListUI"},          {"tre_a", "TreeViewUI"},
      {"vex", "VerticalLayoutExUI"}, {"anim", "AnimLayoutUI"},      {"lab_included", "LabelUI"},
  };
  for (const auto& c : cases) {
    ui::Control* control = w->FindControl(c.name);
    ASSERT_NE(control, nullptr) << c.name;
    EXPECT_EQ(control->GetClass(), c.cls) << c.name;
    EXPECT_EQ(control->GetName(), c.name);
  }
  EXPECT_EQ(w->FindControl("nothing"), nullptr);
  EXPECT_EQ(w->GetRoot(), w->FindControl("root"));
  EXPECT_EQ(w->size(), QSize(400, 300));
}

TEST_F(SkinLoaderTest, DefaultsFontsTabsAndComboItems) {
  Write("skin/part.xml", R"(<Label name="lab_included"/>)");
  RecordingWindow* w = Open(kSkin);
  // The window's defaults for Button apply before the element's own attributes.
  auto* close = w->Find<ui::Button>("btn_close");
  EXPECT_EQ(close->GetTextColor(), QColor(0x11, 0x22, 0x33));
  EXPECT_EQ(close->height(), 24);
  EXPECT_EQ(w->GetFont("big").pixelSize(), 20);
  EXPECT_TRUE(w->GetFont("big").bold());
  EXPECT_EQ(w->GetFont("").pixelSize(), 13);
  // selectedid chooses the visible page without a notification.
  auto* tab = w->Find<ui::TabLayout>("tab_main");
  EXPECT_EQ(tab->GetCurSel(), 1);
  EXPECT_FALSE(w->FindControl("page0")->IsVisible());
  EXPECT_TRUE(w->FindControl("page1")->IsVisible());
  EXPECT_TRUE(w->NotesOf("tabselect").empty());
  auto* combo = w->Find<ui::Combo>("combo_a");
  ASSERT_EQ(combo->GetCount(), 2);
  EXPECT_EQ(combo->GetText(), "one");
}

TEST_F(SkinLoaderTest, LaysOutFixedAutoAndFloatingChildren) {
  RecordingWindow* w = Open(R"(<Window size="300,200">
    <VerticalLayout name="root" inset="10,10,10,10" childpadding="5">
      <Label name="a" height="30"/>
      <Label name="b"/>
      <HorizontalLayout name="row" height="40">
        <Button name="l" width="50" padding="5,0,0,0"/><Button name="r"/>
      </HorizontalLayout>
      <Label name="f" float="true" pos="100,20,150,60"/>
    </VerticalLayout></Window>)");
  // Inner height 180: fixed 30 + 40 + 2 gaps of 5 leave 100 for "b".
  EXPECT_EQ(w->FindControl("a")->geometry(), QRect(10, 10, 280, 30));
  EXPECT_EQ(w->FindControl("b")->geometry(), QRect(10, 45, 280, 100));
  EXPECT_EQ(w->FindControl("row")->geometry(), QRect(10, 150, 280, 40));
  EXPECT_EQ(w->FindControl("l")->geometry(), QRect(5, 0, 50, 40));
  EXPECT_EQ(w->FindControl("r")->geometry(), QRect(55, 0, 225, 40));
  EXPECT_EQ(w->FindControl("f")->geometry(), QRect(100, 20, 50, 40));
  // Hiding a child gives its room to the others.
  w->FindControl("a")->SetVisible(false);
  EXPECT_EQ(w->FindControl("b")->geometry(), QRect(10, 10, 280, 135));
  // GetPos is in window coordinates.
  EXPECT_EQ(w->FindControl("r")->GetPos(), (ui::Edges{65, 150, 290, 190}));
}

TEST_F(SkinLoaderTest, CustomClassesFromRegistryAndWindow) {
  class Custom : public ui::Control {
   public:
    std::string GetClass() const override { return "CSpectrumViewUI"; }
  };
  ui::RegisterControl("CSpectrumViewUI", [] { return new Custom; });
  class OwnWindow : public RecordingWindow {
   public:
    using RecordingWindow::RecordingWindow;
    ui::Control* CreateControl(const std::string& cls) override {
      if (cls == "Special") {
        auto* c = new ui::Label;
        c->SetText("made by window");
        return c;
      }
      return nullptr;
    }
  };
  Write("skin/custom.xml", R"(<Window size="100,100"><VerticalLayout name="root">
      <CSpectrumViewUI name="SpectrumView"/><Special name="sp"/><NoSuchThing name="x"/>
      <Label name="after"/></VerticalLayout></Window>)");
  OwnWindow w("custom.xml");
  ASSERT_TRUE(w.Create(nullptr, "custom"));
  EXPECT_EQ(w.FindControl("SpectrumView")->GetClass(), "CSpectrumViewUI");
  EXPECT_EQ(w.FindControl("sp")->GetText(), "made by window");
  // The unknown element is skipped and does not stop the rest.
  EXPECT_EQ(w.FindControl("x"), nullptr);
  EXPECT_NE(w.FindControl("after"), nullptr);
}

TEST_F(SkinLoaderTest, LoadFailuresAreReported) {
  struct Case {
    const char* text;  // null: no file at all
    const char* expect;
  } cases[] = {
      {nullptr, "not found"},
      {"<Window><VerticalLayout>", "line"},
      {"<Dialog><Label/></Dialog>", "<Window>"},
      {"<Window size=\"10,10\"></Window>", "no root control"},
  };
  int i = 0;
  for (const auto& c : cases) {
    std::string file = "bad" + std::to_string(i++) + ".xml";
    if (c.text) Write("skin/" + file, c.text);
    RecordingWindow w(file);
    EXPECT_FALSE(w.Create(nullptr, "bad"));
    EXPECT_NE(w.LoadError().find(c.expect), std::string::npos) << w.LoadError();
    EXPECT_EQ(w.ShowModal(), -1);
  }
}

TEST_F(SkinLoaderTest, SelfIncludeStopsAtDepthLimit) {
  Write("skin/loop.xml", R"(<Fragment><Label name="looped"/><Include source="loop.xml"/></Fragment>)");
  RecordingWindow* w =
      Open(R"(<Window><VerticalLayout name="root"><Include source="loop.xml"/></VerticalLayout></Window>)");
  EXPECT_NE(w->FindControl("looped"), nullptr);
  EXPECT_EQ(w->FindControl("root")->findChildren<ui::Label*>().size(), 8u);
}

}  // namespace
}  // namespace pelmora::testing
