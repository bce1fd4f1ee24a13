/*
 * Exercises the record editing calls on small hand-built records: removal by index, the per-kind
 * counters, the shifting of LED blocks when an LED event goes, and insertion with a clamped
 * position. Every record comes from With, which fills slots from 0 and then sets num and the
 * counters, so each edit starts from a consistent record.
 */
#include <gtest/gtest.h>

#include "macro/record_edit.h"

namespace pelmora::macro {
namespace {

// Events land in slots 0 to n-1, and num is set before Recount so the counters cover exactly those
// events. An empty list gives num 0 and all counters 0.
MacroRecord With(std::initializer_list<MacroEvent> events) {
  MacroRecord r;
  int i = 0;
  for (const MacroEvent& e : events) r.SetEvent(i++, e);
  r.num = static_cast<uint16_t>(i);
  r.Recount();
  return r;
}

TEST(RecordEdit, RemoveCases) {
  struct Case {
    const char* name;
    MacroRecord before;
    int index;
    EditResult result;
    uint16_t num;
  } cases[] = {
      {"empty record", MacroRecord{}, 0, EditResult::kBadIndex, 0},
      {"only event", With({{1, 4, 0, 0, 20}}), 0, EditResult::kDone, 0},
      {"past the end", With({{1, 4, 0, 0, 20}}), 1, EditResult::kBadIndex, 1},
      {"negative", With({{1, 4, 0, 0, 20}}), -1, EditResult::kBadIndex, 1},
      {"middle", With({{1, 4, 0, 0, 1}, {2, 4, 0, 0, 2}, {1, 5, 0, 0, 3}}), 1, EditResult::kDone, 2},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    MacroRecord r = c.before;
    EXPECT_EQ(RemoveEventAt(r, c.index), c.result);
    EXPECT_EQ(r.num, c.num);
    // A refused removal must leave the whole record equal to the original, not just num, so a
    // failed edit changes nothing.
    if (c.result != EditResult::kDone) {
      EXPECT_EQ(r, c.before);
    }
  }
  MacroRecord only = With({{1, 4, 0, 0, 20}});
  RemoveEventAt(only, 0);
  // The slot freed by removing the only event must read back as a default event, not the old one.
  EXPECT_EQ(only.Event(0), MacroEvent{});

  MacroRecord three = With({{1, 4, 0, 0, 1}, {2, 4, 0, 0, 2}, {1, 5, 0, 0, 3}});
  RemoveEventAt(three, 1);
  // Removing index 1 of three moves the third event down to slot 1 and clears slot 2.
  EXPECT_EQ(three.Event(1), (MacroEvent{1, 5, 0, 0, 3}));
  EXPECT_EQ(three.Event(2), MacroEvent{});
}

TEST(RecordEdit, CountersFollowEveryKind) {
  MacroRecord r = With({{3, kCodeXY, 1, 1, 5}, {7, kCodeWheel, 1, 0, 5}, {9, kCodeDpi, 2, 0, 5},
                        {11, kCodeMedia, 5, 0, 5}, {13, kCodeLed, 0, 0, 5}, {0, kCode251, 0, 0, 5}});
  EXPECT_EQ(r.numXY + r.numWhl + r.numCpi + r.numMedia + r.numLed + r.num251, 6);
  // Each removal from the front is compared with a freshly recounted copy. This checks that the
  // counter of each removed kind drops by one, for all six kinds present.
  while (r.num > 0) {
    ASSERT_EQ(RemoveEventAt(r, 0), EditResult::kDone);
    MacroRecord counted = r;
    counted.Recount();
    EXPECT_EQ(counted, r);
  }
  // A counter that a stored record left wrong never wraps below zero.
  MacroRecord wrong = With({{3, kCodeXY, 1, 1, 5}});
  // An XY event is still stored while numXY is forced to 0. Removing the event must leave the
  // unsigned counter at 0 rather than wrapping it.
  wrong.numXY = 0;
  RemoveEventAt(wrong, 0);
  EXPECT_EQ(wrong.numXY, 0);
}

TEST(RecordEdit, RemovingAnLedEventClosesItsBlockGap) {
  MacroRecord r = With({{13, kCodeLed, 0, 0, 5}, {1, 4, 0, 0, 5}, {14, kCodeLed, 1, 0, 5}, {15, kCodeLed, 2, 0, 5}});
  // Blocks 0 to 2 hold 1, 2 and 3, and block 4 holds 9. Removing the LED event that uses block 0
  // shifts every later block down by one, so 9 ends up in block 3 and block 4 is cleared. The
  // remaining LED events' block numbers in extVal drop from 1 and 2 to 0 and 1.
  for (int b = 0; b < 3; ++b) r.ledBlocks[b].fill(static_cast<uint8_t>(b + 1));
  r.ledBlocks[4].fill(9);
  ASSERT_EQ(RemoveEventAt(r, 0), EditResult::kDone);
  EXPECT_EQ(r.numLed, 2);
  EXPECT_EQ(r.extVal[1][0], 0);  // was block 1
  EXPECT_EQ(r.extVal[2][0], 1);  // was block 2
  EXPECT_EQ(r.ledBlocks[0][0], 2);
  EXPECT_EQ(r.ledBlocks[1][0], 3);
  EXPECT_EQ(r.ledBlocks[3][0], 9);
  EXPECT_EQ(r.ledBlocks[4][0], 0);  // last block cleared

  // A block index outside the table moves nothing.
  MacroRecord odd = With({{13, kCodeLed, 40, 0, 5}});
  odd.ledBlocks[0].fill(5);
  RemoveEventAt(odd, 0);
  EXPECT_EQ(odd.ledBlocks[0][0], 5);
}

TEST(RecordEdit, InsertClampsThePositionAndRefusesAtTheLimits) {
  MacroRecord r = With({{1, 4, 0, 0, 1}});
  // Position 99 is clamped to the end and -5 to the front. Starting from [e1], this gives [e1, e2]
  // and then [e3, e1, e2], so slot 0 has code 5 and slot 2 has state 2.
  ASSERT_EQ(InsertEventAt(r, 99, {2, 4, 0, 0, 2}), EditResult::kDone);
  ASSERT_EQ(InsertEventAt(r, -5, {1, 5, 0, 0, 3}), EditResult::kDone);
  EXPECT_EQ(r.Event(0).code, 5);
  EXPECT_EQ(r.Event(2).state, 2);

  MacroRecord overfull = r;
  // With num claiming 60000, insertion must answer kFull.
  overfull.num = 60000;  // as a damaged record might claim
  EXPECT_EQ(InsertEventAt(overfull, 0, {1, 4, 0, 0, 1}), EditResult::kFull);
  // Removal at index 274 is still accepted, and num must come out as 274, not 59999.
  EXPECT_EQ(RemoveEventAt(overfull, 274), EditResult::kDone);
  EXPECT_EQ(overfull.num, 274);
}

}  // namespace
}  // namespace pelmora::macro
