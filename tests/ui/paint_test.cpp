// What controls paint: state images cut from a source rectangle of a
// picture, the image syntax, colours, and the image cache.

#include <QTest>

#include "ui_fixture.h"

namespace pelmora::testing {
namespace {

const QColor kRed(255, 0, 0), kGreen(0, 255, 0), kBlue(0, 0, 255), kWhite(255, 255, 255), kBlack(0, 0, 0);

class PaintTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // A 40 x 10 strip of four 10 x 10 cells: red, green, blue, white.
    WritePng("sprite.png", 40, 10, [](int x, int) {
      return x < 10 ? kRed : x < 20 ? kGreen : x < 30 ? kBlue : kWhite;
    });
  }
  RecordingWindow* OpenWith(const std::string& element) {
    return Open("<Window size=\"40,40\"><Container name=\"root\" bkcolor=\"#FF000000\">" + element +
                "</Container></Window>");
  }
};

TEST_F(PaintTest, ImageSyntaxAndSourceRectangles) {
  struct Case {
    const char* element;
    QPoint probe;
    QColor expect;
  } cases[] = {
      // Source rectangle picks one cell, stretched over the control.
      {R"(<Label name="c" float="true" pos="0,0,20,20" bkimage="file='sprite.png' source='20,0,30,10'"/>)",
       {15, 15},
       kBlue},
      // Attribute names ignore letter case; a bare file name draws the whole picture.
      {R"(<Button name="c" float="true" pos="0,0,40,10" NormalImage="sprite.png"/>)", {35, 5}, kWhite},
      {R"(<Button name="c" float="true" pos="0,0,40,10" NormalImage="sprite.png"/>)", {5, 5}, kRed},
      // dest places the image inside the control; outside it the background shows.
      {R"(<Label name="c" float="true" pos="0,0,20,20" bkimage="file='sprite.png' source='10,0,20,10' dest='10,10,20,20'"/>)",
       {15, 15},
       kGreen},
      {R"(<Label name="c" float="true" pos="0,0,20,20" bkimage="file='sprite.png' source='10,0,20,10' dest='10,10,20,20'"/>)",
       {5, 5},
       kBlack},
      // Colours: #AARRGGBB.
      {R"(<Label name="c" float="true" pos="0,0,20,20" bkcolor="#FF00FF00"/>)", {5, 5}, kGreen},
      // An unknown picture draws nothing and does not fail.
      {R"(<Label name="c" float="true" pos="0,0,20,20" bkimage="missing.png"/>)", {5, 5}, kBlack},
  };
  for (const auto& c : cases) {
    RecordingWindow* w = OpenWith(c.element);
    EXPECT_EQ(PixelOf(w, c.probe.x(), c.probe.y()), c.expect) << c.element;
  }
}

TEST_F(PaintTest, ButtonStatesFollowTheRealMouse) {
  RecordingWindow* w = OpenWith(
      R"(<Button name="b" float="true" pos="20,20,40,40"
          normalimage="file='sprite.png' source='0,0,10,10'"
          hotimage="file='sprite.png' source='10,0,20,10'"
          pushedimage="file='sprite.png' source='20,0,30,10'"
          disabledimage="file='sprite.png' source='30,0,40,10'"/>)");
  auto* b = w->FindControl("b");
  // Start with the pointer away from the button.
  QTest::mouseMove(w, QPoint(2, 2));
  Pump();
  EXPECT_EQ(PixelOf(w, 30, 30), kRed);
  QTest::mouseMove(b, QPoint(10, 10));
  Pump();
  EXPECT_EQ(PixelOf(w, 30, 30), kGreen);
  QTest::mousePress(b, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(PixelOf(w, 30, 30), kBlue);
  QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(PixelOf(w, 30, 30), kGreen);
  EXPECT_EQ(w->NotesOf("click"), std::vector<std::string>{"click:b"});
  b->SetEnabled(false);
  EXPECT_EQ(PixelOf(w, 30, 30), kWhite);
}

// The pointer entering and leaving repaints a control only when it looks
// different under the mouse: a window opening over the main window sends a
// leave to every control under the pointer, the root among them, and a
// repaint of the root is one of the whole window.
TEST_F(PaintTest, HoverRepaintsOnlyControlsThatShowIt) {
  struct Case {
    const char* element;
    bool repaints;
  } cases[] = {
      {R"(<Label name="c" float="true" pos="20,20,40,40" bkcolor="#FF00FF00"/>)", false},
      {R"(<Container name="c" float="true" pos="20,20,40,40"/>)", false},
      {R"(<Button name="c" float="true" pos="20,20,40,40" normalimage="sprite.png"/>)", false},
      {R"(<Label name="c" float="true" pos="20,20,40,40" hotbkcolor="#FF00FF00"/>)", true},
      {R"(<Label name="c" float="true" pos="20,20,40,40" text="x" hottextcolor="#FF00FF00"/>)", true},
      {R"(<Container name="c" float="true" pos="20,20,40,40" bordersize="1" hotbordercolor="#FF00FF00"/>)",
       true},
      {R"(<Button name="c" float="true" pos="20,20,40,40" hotimage="sprite.png"/>)", true},
  };
  struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++paints;
      return false;
    }
  };
  for (const auto& c : cases) {
    RecordingWindow* w = OpenWith(c.element);
    QWidget* control = w->FindControl("c");
    ASSERT_NE(control, nullptr) << c.element;
    Pump(20);
    PaintCounter counter;
    control->installEventFilter(&counter);
    // As Qt sends them when a modal window opens over this one and closes.
    QEnterEvent enter(QPointF(10, 10), QPointF(30, 30), QPointF(30, 30));
    QCoreApplication::sendEvent(control, &enter);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(control, &leave);
    Pump(20);
    control->removeEventFilter(&counter);
    EXPECT_EQ(counter.paints > 0, c.repaints) << c.element << ": " << counter.paints << " paints";
  }
}

TEST_F(PaintTest, SelectedOptionShowsItsSelectedImage) {
  RecordingWindow* w = OpenWith(
      R"(<Option name="o" float="true" pos="0,0,20,20"
          normalimage="file='sprite.png' source='0,0,10,10'"
          Selectedimage="file='sprite.png' source='20,0,30,10'"/>)");
  EXPECT_EQ(PixelOf(w, 10, 10), kRed);
  w->FindControl("o")->Select();
  EXPECT_EQ(PixelOf(w, 10, 10), kBlue);
}

TEST_F(PaintTest, ImageCacheKeepsPicturesUntilRemoved) {
  WritePng("swap.png", 4, 4, [](int, int) { return kRed; });
  RecordingWindow* w = OpenWith(R"(<Label name="c" float="true" pos="0,0,20,20" bkimage="swap.png"/>)");
  EXPECT_EQ(PixelOf(w, 5, 5), kRed);
  WritePng("swap.png", 4, 4, [](int, int) { return kGreen; });
  EXPECT_EQ(PixelOf(w, 5, 5), kRed) << "cached picture";
  ui::ImageCache::Instance().Remove("swap.png");
  EXPECT_FALSE(ui::ImageCache::Instance().Contains("swap.png"));
  EXPECT_EQ(PixelOf(w, 5, 5), kGreen);
}

TEST(AttributeParse, ValuesOfTheSkinDialect) {
  EXPECT_EQ(ui::ParseColor("#80FF0000")->alpha(), 0x80);
  EXPECT_EQ(*ui::ParseColor("#00FF00"), QColor(0, 255, 0));
  EXPECT_EQ(*ui::ParseColor("0xFF0000FF"), QColor(0, 0, 255));
  EXPECT_FALSE(ui::ParseColor("red"));
  EXPECT_FALSE(ui::ParseColor("#12345"));
  EXPECT_EQ(ui::ParseEdges(" 1, 2,3 ,4"), (ui::Edges{1, 2, 3, 4}));
  EXPECT_FALSE(ui::ParseEdges("1,2,3"));
  EXPECT_FALSE(ui::ParseEdges("1,2,x,4"));
  EXPECT_TRUE(ui::ParseBool("TRUE"));
  EXPECT_FALSE(ui::ParseBool("yes"));
  ui::ImageSpec spec = ui::ParseImage("file='dir/a b.png' source='1,2,3,4' corner='2,2,2,2' fade='128'");
  EXPECT_EQ(spec.file, "dir/a b.png");
  EXPECT_EQ(spec.source, (ui::Edges{1, 2, 3, 4}));
  EXPECT_EQ(spec.corner, (ui::Edges{2, 2, 2, 2}));
  EXPECT_EQ(spec.fade, 128);
  EXPECT_EQ(ui::ParseImage("plain.png").file, "plain.png");
  EXPECT_TRUE(ui::ParseImage("").Empty());
}

}  // namespace
}  // namespace pelmora::testing
