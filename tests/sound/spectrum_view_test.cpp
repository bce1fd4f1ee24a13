// The spectrum view as drawn: bar backgrounds before the first values, bar
// heights against the largest value, the shadow strip, values at or below
// zero, missing images; its attributes, its class name and thread-safe
// updates.

#include "sound/spectrum_view.h"

#include <QAccessible>
#include <QTest>
#include <atomic>
#include <thread>

#include "ui/ui_fixture.h"

namespace pelmora::testing {
namespace {

using sound::CSpectrumViewUI;

const QColor kRed(255, 0, 0), kGreen(0, 255, 0), kBlue(0, 0, 255), kBlack(0, 0, 0);

// Bars 2 px wide with 1 px before each: bar k covers x = 1 + 3k and 2 + 3k.
// The control is 330 x 40 with a 5 px shadow strip.
class SpectrumViewTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    CSpectrumViewUI::Register();
    WritePng("pillar.png", 2, 2, [](int, int) { return kRed; });
    WritePng("back.png", 2, 2, [](int, int) { return kBlue; });
    WritePng("shadow.png", 2, 2, [](int, int) { return kGreen; });
  }
  CSpectrumViewUI* OpenView(const std::string& images = "pillarimage=\"pillar.png\" backpillarimage=\"back.png\"") {
    window_ = Open(
        "<Window size=\"330,40\"><Container name=\"root\" bkcolor=\"#FF000000\">"
        "<CSpectrumViewUI name=\"SpectrumView\" float=\"true\" pos=\"0,0,330,40\" shadowimage=\"shadow.png\" "
        "shadowimageheight=\"5\" pillarimagewidth=\"2\" pillarSpacing=\"1\" " +
        images + "/></Container></Window>");
    auto* view = dynamic_cast<CSpectrumViewUI*>(window_->FindControl("SpectrumView"));
    EXPECT_TRUE(view);
    return view;
  }
  QColor At(int x, int y) { return PixelOf(window_, x, y); }
  static int BarX(int k) { return 1 + 3 * k; }

  RecordingWindow* window_ = nullptr;
};

TEST_F(SpectrumViewTest, BeforeTheFirstValues106BarBackgrounds) {
  auto* view = OpenView();
  ASSERT_TRUE(view);
  EXPECT_EQ(view->GetClass(), "SpectrumView");
  for (int k : {0, 50, 105}) {
    EXPECT_EQ(At(BarX(k), 0), kBlue) << k;
    EXPECT_EQ(At(BarX(k) + 1, 39), kBlue) << k;
  }
  EXPECT_EQ(At(0, 10), kBlack);           // the gap before the first bar
  EXPECT_EQ(At(3, 37), kGreen);           // the shadow strip shows between bars
  EXPECT_EQ(At(3, 33), kBlack);
  EXPECT_EQ(At(BarX(106), 10), kBlack);   // no 107th bar
}

TEST_F(SpectrumViewTest, BarHeightsFollowTheLargestValue) {
  auto* view = OpenView();
  ASSERT_TRUE(view);
  view->SetValues({0.5f, 1.0f, -0.2f, 0.25f, 0.0f});
  Pump();
  const struct {
    int bar;
    int litFrom;  // first red row from the top
  } cases[] = {
      {0, 20},  // half the largest: half the height
      {1, 0},   // the largest fills the control
      {2, 35},  // below zero: the shadow strip only
      {3, 30},
      {4, 35},  // zero: the shadow strip only
  };
  for (const auto& c : cases) {
    EXPECT_EQ(At(BarX(c.bar), c.litFrom), kRed) << c.bar;
    EXPECT_EQ(At(BarX(c.bar) + 1, 39), kRed) << c.bar;
    if (c.litFrom > 0) {
      EXPECT_EQ(At(BarX(c.bar), c.litFrom - 1), kBlue) << c.bar;
    }
  }
  EXPECT_EQ(At(BarX(5), 10), kBlack);  // only as many bars as values
}

TEST_F(SpectrumViewTest, AllZeroOrNegativeValuesStayOnTheShadowStrip) {
  auto* view = OpenView();
  ASSERT_TRUE(view);
  for (const std::vector<float>& values : {std::vector<float>(54, 0.0f), std::vector<float>{-0.5f, -1.0f, -0.1f}}) {
    view->SetValues(values);
    Pump();
    for (int bar = 0; bar < static_cast<int>(values.size()); bar += 1) {
      EXPECT_EQ(At(BarX(bar), 35), kRed) << bar;
      EXPECT_EQ(At(BarX(bar), 34), kBlue) << bar;
      EXPECT_EQ(At(BarX(bar), 0), kBlue) << bar;
    }
  }
}

TEST_F(SpectrumViewTest, WithoutBothBarImagesNoBarIsDrawn) {
  auto* view = OpenView("pillarimage=\"pillar.png\"");
  ASSERT_TRUE(view);
  view->SetValues({1.0f, 0.5f});
  Pump();
  EXPECT_EQ(At(BarX(0), 10), kBlack);
  EXPECT_EQ(At(BarX(0), 37), kGreen);  // the shadow is still drawn
}

TEST_F(SpectrumViewTest, Attributes) {
  auto* view = OpenView();
  ASSERT_TRUE(view);
  EXPECT_EQ(view->ShadowImageHeight(), 5);
  EXPECT_EQ(view->PillarSpacing(), 1);
  EXPECT_TRUE(view->ShowText());
  EXPECT_FALSE(view->ShowHtml());
  EXPECT_EQ(view->FontIndex(), -1);
  view->SetAttribute("pillarimagewidth", "wide");
  view->SetAttribute("showhtml", "True");
  view->SetAttribute("showtext", "yes");
  view->SetAttribute("font", "3");
  view->SetAttribute("pos", "0,0,100,40");  // the base control's attributes still work
  EXPECT_EQ(view->PillarImageWidth(), 0);
  EXPECT_FALSE(view->ShowHtml());
  EXPECT_FALSE(view->ShowText());
  EXPECT_EQ(view->FontIndex(), 3);
  EXPECT_EQ(view->GetPos().right, 100);
  view->SetAttribute("showhtml", "true");
  EXPECT_TRUE(view->ShowHtml());
}

TEST_F(SpectrumViewTest, AssistiveTechnologySeesANamedPicture) {
  // The name is the language text "spectrum_view", asked from the window.
  auto* view = OpenView();
  ASSERT_TRUE(view);
  window_->texts["spectrum_view"] = "Sound spectrum";
  ui::SetTextSource(window_);
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(view);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->role(), QAccessible::Graphic);
  EXPECT_EQ(a->text(QAccessible::Name).toStdString(), "Sound spectrum");
}

TEST_F(SpectrumViewTest, ValuesReplacedFromAnotherThreadWhilePainting) {
  auto* view = OpenView();
  ASSERT_TRUE(view);
  std::atomic<bool> done{false};
  std::thread spectrum([&] {
    for (int i = 0; i < 300; ++i) view->SetValues(std::vector<float>(54, static_cast<float>(i % 7) / 7.0f));
    view->SetValues(std::vector<float>(54, 1.0f));
    done = true;
  });
  while (!done) {
    window_->grab();
    Pump();
  }
  spectrum.join();
  Pump();
  EXPECT_EQ(At(BarX(53), 0), kRed);
}

}  // namespace
}  // namespace pelmora::testing
