// Layout files: loading (and its failures), and applying records to a
// window's controls: positions, images cut from the container pictures by
// control class, visibility and mouse enabling.

#include <QTest>

#include "ui_fixture.h"

namespace pelmora::testing {
namespace {

// Checks that CContainerAttributes reads a JSON layout file, made of one Containerinfo block and a
// Controlinfo array of per-control records, and that Apply writes those records onto the controls
// of an open window. kSkin puts one floating control of each class into the container
// mousekey_layout, all at 0,0,10,10, plus btn_keep, which has its own image and the mouse turned
// off. SetUp writes three one-colour container pictures for the normal, over and down states and a
// skin button picture, then opens kSkin. LoadText writes JSON to Position/mousekey.json and loads
// it. Each test then applies the records and reads back attributes, geometry, visibility, mouse
// enabling, printed lines and the image cache.
const char* kSkin = R"(<Window size="200,200"><Container name="mousekey_layout">
    <Button name="btn_key0" float="true" pos="0,0,10,10" normalimage="skin_btn.png" hotimage="skin_btn.png"/>
    <Option name="opt_key1" float="true" pos="0,0,10,10"/>
    <CheckBox name="chk_key2" float="true" pos="0,0,10,10"/>
    <Label name="lab_key3" float="true" pos="0,0,10,10"/>
    <Text name="txt_key4" float="true" pos="0,0,10,10"/>
    <Edit name="edit_key5" float="true" pos="0,0,10,10"/>
    <Slider name="slider_key6" float="true" pos="0,0,10,10"/>
    <Button name="btn_keep" float="true" pos="30,40,70,60" normalimage="skin_btn.png" mouse="false"/>
  </Container></Window>)";

class LayoutFileTest : public UiTest {
 protected:
  // Set by SetUp from Open. C looks controls up in this window.
  RecordingWindow* window_ = nullptr;
  void SetUp() override {
    UiTest::SetUp();
    // Three 200 x 200 container pictures in one colour each.
    WritePng("Position/n.png", 200, 200, [](int, int) { return QColor(200, 0, 0); });
    WritePng("Position/o.png", 200, 200, [](int, int) { return QColor(0, 200, 0); });
    WritePng("Position/d.png", 200, 200, [](int, int) { return QColor(0, 0, 200); });
    // skin_btn.png is the image kSkin's buttons start with. Its near-black colour differs from all
    // three container pictures, so a skin image can be told apart from a cut one.
    WritePng("skin_btn.png", 10, 10, [](int, int) { return QColor(9, 9, 9); });
    window_ = Open(kSkin);
  }
  // Each call overwrites the same file and loads it with no error handler. The result is compared
  // with expect (kOk by default), and the object is returned even after a failure, so tests can
  // inspect what it kept.
  ui::CContainerAttributes LoadText(const std::string& json, ui::CContainerAttributes::LoadResult expect =
                                                                 ui::CContainerAttributes::LoadResult::kOk) {
    Write("Position/mousekey.json", json);
    ui::CContainerAttributes c;
    EXPECT_EQ(c.Load((dir_ / "Position/mousekey.json"), nullptr), expect);
    return c;
  }
  ui::Control* C(const char* name) { return window_->FindControl(name); }
  // Builds the Containerinfo member with a 200 x 200 size, fixed over and down pictures and the
  // given normal picture; an empty normal stops image cutting, as
  // EmptyNormalImageMovesWithoutTouchingImages shows.
  static std::string Container(const std::string& normal) {
    return R"("Containerinfo": {"containname": "mousekey_layout", "width": 200, "height": 200,
      "bkimage": "Position/bk.png", "normalimage": ")" +
           normal + R"(", "overimage": "Position/o.png", "downimage": "Position/d.png"})";
  }
};

TEST_F(LayoutFileTest, RecordsPlaceControlsAndCutImagesByClass) {
  auto c = LoadText("{" + Container("Position/n.png") + R"(, "Controlinfo": [
      {"ctrlname": "btn_key0", "pos": [10, 20, 30, 40]},
      {"ctrlname": "opt_key1", "pos": [50, 0, 10, 10]},
      {"ctrlname": "chk_key2", "pos": [60, 0, 10, 10]},
      {"ctrlname": "lab_key3", "pos": [70, 0, 10, 10]},
      {"ctrlname": "txt_key4", "pos": [80, 0, 10, 10]},
      {"ctrlname": "edit_key5", "pos": [90, 0, 10, 10]},
      {"ctrlname": "slider_key6", "pos": [100, 0, 10, 10]}]})");
  ASSERT_EQ(c.controls.size(), 7u);
  // Apply returns the number of records it applied to a control, here all 7.
  EXPECT_EQ(c.Apply(*window_), 7);
  EXPECT_EQ(C("mousekey_layout")->GetAttribute("bkimage"), "Position/bk.png");
  // Rectangle: left = x, top = y, right = x + w, bottom = y + h.
  EXPECT_EQ(C("btn_key0")->GetAttribute("pos"), "10,20,40,60");
  // geometry() is back in x, y, width, height form: 10,20,30,40 from the rectangle 10,20,40,60.
  EXPECT_EQ(C("btn_key0")->geometry(), QRect(10, 20, 30, 40));
  // The source rectangle cut from each container picture is the control's own rectangle, so the
  // piece shown is the part of the 200 x 200 background that lies under the control.
  EXPECT_EQ(C("btn_key0")->GetAttribute("normalimage"), "file='Position/n.png' source='10,20,40,60'");
  EXPECT_EQ(C("btn_key0")->GetAttribute("hotimage"), "file='Position/o.png' source='10,20,40,60'");
  EXPECT_EQ(C("btn_key0")->GetAttribute("pushedimage"), "file='Position/d.png' source='10,20,40,60'");

  // Which image attributes each class receives: buttons get normal, hot and pushed; options, check
  // boxes and sliders also get selected; edits get only normal and hot; labels and texts get only
  // a background image.
  struct Expect {
    const char* name;
    bool normal, hot, pushed, selected, bk;
  } expects[] = {
      {"btn_key0", true, true, true, false, false},   {"opt_key1", true, true, true, true, false},
      {"chk_key2", true, true, true, true, false},    {"lab_key3", false, false, false, false, true},
      {"txt_key4", false, false, false, false, true}, {"edit_key5", true, true, false, false, false},
      {"slider_key6", true, true, true, true, false},
  };
  for (const auto& e : expects) {
    ui::Control* ctl = C(e.name);
    EXPECT_EQ(!ctl->GetAttribute("normalimage").empty(), e.normal) << e.name;
    EXPECT_EQ(!ctl->GetAttribute("hotimage").empty(), e.hot) << e.name;
    EXPECT_EQ(!ctl->GetAttribute("pushedimage").empty(), e.pushed) << e.name;
    EXPECT_EQ(!ctl->GetAttribute("selectedimage").empty(), e.selected) << e.name;
    EXPECT_EQ(!ctl->GetAttribute("bkimage").empty(), e.bk) << e.name;
  }
  // The picture under the control is what it shows.
  Pump();
  // Point 20,30 lies inside btn_key0 at 10,20,40,60, and the piece of n.png there is red.
  EXPECT_EQ(PixelOf(window_, 20, 30), QColor(200, 0, 0));
  // Applying as options gives every class the option images.
  ui::CContainerAttributes again =
      LoadText("{" + Container("Position/n.png") +
               R"(, "Controlinfo": [{"ctrlname": "lab_key3", "pos": [70, 0, 10, 10]}]})");
  // The second argument makes Apply treat every control as an option, so lab_key3 gets a
  // selectedimage cut from the down picture at 70,0,80,10, which comes from pos 70,0,10,10.
  again.Apply(*window_, true);
  EXPECT_EQ(C("lab_key3")->GetAttribute("selectedimage"), "file='Position/d.png' source='70,0,80,10'");
}

TEST_F(LayoutFileTest, PartialRecordsChangeOnlyWhatTheyName) {
  auto c = LoadText("{" + Container("Position/n.png") + R"(, "Controlinfo": [
      {"ctrlname": "btn_keep", "visible": "false", "mouseEnable": "true"},
      {"ctrlname": "no_such_control", "pos": [1, 1, 1, 1], "visible": "false"},
      {"ctrlname": "opt_key1", "mouseEnable": "FALSE"},
      {"ctrlname": "chk_key2", "mouseEnable": "no"},
      {"ctrlname": "lab_key3"}]})");
  ASSERT_EQ(c.controls.size(), 5u);
  // A record without pos reports kPosNotExist, one without visible reports kVisNoChange, and one
  // without mouseEnable reports kNoEnable; Apply leaves each of those properties alone.
  EXPECT_EQ(c.controls[0]->GetPosText(), ui::kPosNotExist);
  EXPECT_EQ(c.controls[3]->GetVisible(), ui::kVisNoChange);
  EXPECT_EQ(c.controls[4]->GetMouseEnable(), ui::kNoEnable);
  // chk_key2 is turned off first, so the test can see the record's "no" turn the mouse back on.
  C("chk_key2")->SetMouseEnabled(false);
  // The missing control is skipped and the records after it still apply.
  EXPECT_EQ(c.Apply(*window_), 4);
  // No "pos": position and images of the skin stay, visible and mouse apply.
  EXPECT_EQ(C("btn_keep")->geometry(), QRect(30, 40, 40, 20));
  // With no pos, nothing is cut, so the skin's own image text stays.
  EXPECT_EQ(C("btn_keep")->GetAttribute("normalimage"), "skin_btn.png");
  EXPECT_FALSE(C("btn_keep")->IsVisible());
  EXPECT_TRUE(C("btn_keep")->IsMouseEnabled());
  EXPECT_FALSE(C("opt_key1")->IsMouseEnabled()) << "\"FALSE\" disables";
  EXPECT_TRUE(C("chk_key2")->IsMouseEnabled()) << "any other text enables";
  // A record that holds only a name leaves visibility and mouse enabling as the skin set them.
  EXPECT_TRUE(C("lab_key3")->IsVisible());
  EXPECT_TRUE(C("lab_key3")->IsMouseEnabled());
}

TEST_F(LayoutFileTest, EmptyNormalImageMovesWithoutTouchingImages) {
  auto c =
      LoadText("{" + Container("") + R"(, "Controlinfo": [{"ctrlname": "btn_key0", "pos": [5, 6, 7, 8]}]})");
  // With the normal picture empty, the position applies but no image attribute is written:
  // normalimage keeps the skin text and pushedimage stays unset.
  c.Apply(*window_);
  EXPECT_EQ(C("btn_key0")->geometry(), QRect(5, 6, 7, 8));
  EXPECT_EQ(C("btn_key0")->GetAttribute("normalimage"), "skin_btn.png");
  EXPECT_EQ(C("btn_key0")->GetAttribute("pushedimage"), "");
}

TEST_F(LayoutFileTest, OldImagesLeaveTheCacheBeforeReplacement) {
  Pump();
  window_->grab();  // paints, so the skin picture is cached
  // Precondition: the skin picture is in the cache, so its removal below is visible.
  ASSERT_TRUE(ui::ImageCache::Instance().Contains("skin_btn.png"));
  auto c = LoadText("{" + Container("Position/n.png") +
                    R"(, "Controlinfo": [{"ctrlname": "btn_key0", "pos": [150, 150, 20, 20]}]})");
  // Applying a record that moves btn_key0 and gives it new images takes the button's old skin
  // picture out of the cache.
  c.Apply(*window_);
  EXPECT_FALSE(ui::ImageCache::Instance().Contains("skin_btn.png"));
  // A per-model picture replaced on disk is read again by the next apply.
  window_->grab();
  // 160,160 lies inside the control, now at 150,150,20,20, where n.png's red shows.
  EXPECT_EQ(PixelOf(window_, 160, 160), QColor(200, 0, 0));
  WritePng("Position/n.png", 200, 200, [](int, int) { return QColor(0, 120, 120); });
  // If this apply left the old n.png in the cache, the pixel would still be red.
  c.Apply(*window_);
  EXPECT_EQ(PixelOf(window_, 160, 160), QColor(0, 120, 120));
}

TEST_F(LayoutFileTest, LoadFailures) {
  // Missing file: the caller's handler sees the path; nothing is loaded.
  std::vector<std::string> reported;
  // missing first loads one record, so the failed Load below can be seen to clear the state it
  // had.
  ui::CContainerAttributes missing =
      LoadText("{" + Container("Position/n.png") + R"(, "Controlinfo": [{"ctrlname": "btn_key0"}]})");
  ASSERT_EQ(missing.controls.size(), 1u);
  // For a path that cannot be opened, Load calls the handler once with that path and returns
  // kOpenFailed.
  EXPECT_EQ(missing.Load(dir_ / "nope.json", [&](const std::string& p) { reported.push_back(p); }),
            ui::CContainerAttributes::LoadResult::kOpenFailed);
  EXPECT_EQ(reported, std::vector<std::string>{dir_ / "nope.json"});
  EXPECT_TRUE(missing.controls.empty()) << "a failed reload keeps no old records";
  EXPECT_EQ(missing.containerName, "");
  // Pins the exact text of the open-failure message.
  EXPECT_STREQ(ui::kJsonOpenFailedText, "无法打开json文件");

  // Each file below is malformed and gives kParseError. name is the containerName that stays set,
  // which is x whenever containname was read before the error.
  struct Case {
    const char* json;
    size_t records;
    const char* name;
  } cases[] = {
      {"{ not json", 0, ""},
      {R"({"Containerinfo": {"containname": "x", "width": 1, "height": 1}})", 0, "x"},  // no bkimage
      {R"({"Containerinfo": {"containname": "x", "width": "wide", "height": 1, "bkimage": ""}})", 0, "x"},
      {R"({"Containerinfo": {"containname": "x", "width": 1, "height": 1, "bkimage": ""}})", 0,
       "x"},  // no Controlinfo
  };
  for (const auto& c : cases) {
    auto loaded = LoadText(c.json, ui::CContainerAttributes::LoadResult::kParseError);
    EXPECT_EQ(loaded.controls.size(), c.records) << c.json;
    EXPECT_EQ(loaded.containerName, c.name) << c.json;
  }

  // A bad record keeps what it read before the error; the others load.
  ::testing::internal::CaptureStdout();
  // The first record reads visible and then fails on a two-element pos; the second has no
  // ctrlname. Both are still kept as records, and at least one line is printed to stdout.
  auto partial = LoadText("{" + Container("Position/n.png") + R"(, "Controlinfo": [
      {"ctrlname": "btn_key0", "visible": "false", "pos": [1, 2]},
      {"visible": "true"},
      {"ctrlname": "opt_key1", "pos": [1, 2, 3, 4]}]})");
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_FALSE(out.empty());
  ASSERT_EQ(partial.controls.size(), 3u);
  EXPECT_EQ(partial.controls[0]->GetName(), "btn_key0");
  EXPECT_EQ(partial.controls[0]->GetVisible(), "false");
  EXPECT_FALSE(partial.controls[0]->HasPos());
  EXPECT_EQ(partial.controls[1]->GetName(), "");
  // pos arrives as x,y,w,h and is stored as left,top,right,bottom: 1,2,3,4 gives 1,2,4,6.
  EXPECT_EQ(partial.controls[2]->GetPosText(), "1,2,4,6");
  // Applying: the bad record hides its control without moving it.
  EXPECT_EQ(partial.Apply(*window_), 2);
  EXPECT_FALSE(C("btn_key0")->IsVisible());
  EXPECT_EQ(C("btn_key0")->geometry(), QRect(0, 0, 10, 10));
}

TEST_F(LayoutFileTest, NumbersBeyondIntAreRefusedWithALine) {
  // The check covers the computed right and bottom as well as the four inputs. 2147483647 plus
  // width 0 fits, but plus 1 does not; y -2147483648 with height -1 gives a bottom below the int
  // range. Fractions are cut before the sum: 1.9 becomes 1 and 4.5 becomes 4, so right is 1+3=4
  // and bottom is 2+4=6.
  struct Case {
    const char* pos;
    const char* text;  // GetPosText(), kPosNotExist when refused
  } cases[] = {
      {"[2147483647, 0, 0, 0]", "2147483647,0,2147483647,0"},
      {"[1.9, 2, 3, 4.5]", "1,2,4,6"},  // fractions are cut
      {"[2147483647, 0, 1, 1]", ui::kPosNotExist},
      {"[0, -2147483648, 0, -1]", ui::kPosNotExist},
      {"[-2147483648, 0, -1, 0]", ui::kPosNotExist},
      {"[1e30, 0, 1, 1]", ui::kPosNotExist},
      {"[0, -1e300, 1, 1]", ui::kPosNotExist},
      {"[0, 0, 4294967296, 1]", ui::kPosNotExist},
      {"[0, 0, 1, -9223372036854775808]", ui::kPosNotExist},
      {"[0, 0, 1, 18446744073709551615]", ui::kPosNotExist},
  };
  for (const auto& c : cases) {
    ::testing::internal::CaptureStdout();
    auto loaded = LoadText("{" + Container("Position/n.png") + R"(, "Controlinfo": [
        {"ctrlname": "btn_key0", "visible": "false", "pos": )" +
                           c.pos + R"(},
        {"ctrlname": "opt_key1", "pos": [1, 2, 3, 4]}]})");
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(loaded.controls.size(), 2u) << c.pos;
    EXPECT_EQ(loaded.controls[0]->GetPosText(), c.text) << c.pos;
    // A refused position is reported; the record keeps its name and the
    // rest of the file loads.
    const bool refused = std::string(c.text) == ui::kPosNotExist;
    // A refused position prints a line containing "does not fit an int" to stdout, and an accepted
    // one prints no such line.
    EXPECT_EQ(out.find("does not fit an int") != std::string::npos, refused) << c.pos << ": " << out;
    EXPECT_EQ(loaded.controls[0]->GetName(), "btn_key0");
    EXPECT_EQ(loaded.controls[0]->GetVisible(), "false");
    EXPECT_EQ(loaded.controls[1]->GetPosText(), "1,2,4,6");
  }
  // The container's size likewise: the file is refused with a line.
  ::testing::internal::CaptureStderr();
  // The container width goes through the same range check, but its line goes to stderr and the
  // whole load fails with no records.
  auto huge = LoadText(R"({"Containerinfo": {"containname": "x", "width": 1e30, "height": 1, "bkimage": ""},
      "Controlinfo": []})",
                       ui::CContainerAttributes::LoadResult::kParseError);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("does not fit an int"), std::string::npos);
  EXPECT_TRUE(huge.controls.empty());
}

TEST_F(LayoutFileTest, MissingContainerControlStillAppliesRecords) {
  auto c = LoadText(R"({"Containerinfo": {"containname": "gone", "width": 1, "height": 1, "bkimage": "x.png"},
      "Controlinfo": [{"ctrlname": "lab_key3", "visible": "false"}]})");
  ::testing::internal::CaptureStderr();
  // When the named container is not found, Apply prints kContainerNotFoundText to stderr and still
  // applies the records and counts them.
  EXPECT_EQ(c.Apply(*window_), 1);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find(ui::kContainerNotFoundText), std::string::npos);
  EXPECT_FALSE(C("lab_key3")->IsVisible());
}

}  // namespace
}  // namespace pelmora::testing
