// The event editors' rules: entry clamps, the XY type and its direction
// boxes, and the event built for each kind.

#include "macro/event_editor.h"

#include <gtest/gtest.h>

#include "macro/keyboard_layout.h"

namespace pelmora::macro::test {
namespace {

TEST(EventEditor, EntriesAreClampedToPlainDecimal) {
  struct Case {
    const char* typed;
    int max;
    const char* shown;
  } cases[] = {{"20000", 10000, "10000"}, {"99999", 65535, "65535"}, {"007", 10000, "7"},
               {"0", 10000, "0"},         {"", 10000, ""},           {"12a", 10000, ""},
               {"99999999999999", 65535, "65535"}};
  // Leading zeros are dropped and values above max become max. An empty entry stays empty, and any
  // non-digit empties the entry. A digit string too long for an integer still clamps to max.
  for (const Case& c : cases) EXPECT_EQ(EventEditor::Clamp(c.typed, c.max), c.shown) << c.typed;
}

TEST(EventEditor, XYTypeAndDirectionBoxesFollowEachOther) {
  // XY type 0..3 = states 3..6: (right, up).
  const bool boxes[4][2] = {{false, false}, {false, true}, {true, false}, {true, true}};
  for (int type = 0; type < 4; ++type) {
    // State type+3 must decode to xyType type, and SetDirections must map the same (right, up)
    // pair back to that type.
    EventEditor e({kCodeXY, "[←]:1,[↓]:2", static_cast<uint8_t>(type + 3), 5});
    EXPECT_EQ(e.xyType, type);
    EXPECT_EQ(e.right(), boxes[type][0]) << type;
    EXPECT_EQ(e.up(), boxes[type][1]) << type;
    EventEditor other({kCodeXY, "", 3, 5});
    other.SetDirections(boxes[type][0], boxes[type][1]);
    EXPECT_EQ(other.xyType, type);
  }
}

TEST(EventEditor, BuildsTheEventOfEachKind) {
  KeyboardLayout::Current().Use("us");
  EventEditor e({4, "A", kStatePress, 35});
  EXPECT_EQ(e.kind, EventEditor::kKey);
  // With the us layout, key 0x30 yields code 5 and text B. The delay of 35 carries over.
  e.SetKey(0x30);  // B
  e.release = true;
  EditorEvent key = e.Build();
  EXPECT_EQ(key.code, 5);
  EXPECT_EQ(key.text, "B");
  EXPECT_EQ(key.state, kStateRelease);
  EXPECT_EQ(key.delay, 35);

  // Mouse type 1 selects the middle button.
  e.kind = EventEditor::kMouse;
  e.mouseType = 1;
  EditorEvent mouse = e.Build();
  EXPECT_EQ(mouse.code, kCodeMiddleButton);
  EXPECT_EQ(mouse.text, "Middle Click");

  e.kind = EventEditor::kXY;
  e.xyType = 2;
  e.x = "99999";
  e.y = "";
  e.delay = "20000";
  EditorEvent xy = e.Build();
  EXPECT_EQ(xy.code, kCodeXY);
  // xyType 2 is state 5 (right, not up). x 99999 clamps to 65535, an empty y becomes 0, and delay
  // 20000 clamps to 10000.
  EXPECT_EQ(xy.state, 5);
  EXPECT_EQ(xy.text, "[→]:65535,[↓]:0");
  EXPECT_EQ(xy.delay, 10000);

  EventEditor delay({kCodeDelay, "[Delay]", 0, 250});
  // A delay event keeps its code, text and state; only the delay comes from the entry.
  delay.delay = "300";
  EXPECT_EQ(delay.Build(), (EditorEvent{kCodeDelay, "[Delay]", 0, 300}));
}

}  // namespace
}  // namespace pelmora::macro::test
