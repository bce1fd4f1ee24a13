#include "macro/recorder.h"

#include <gtest/gtest.h>

#include "library_fixture.h"
#include "macro/keyboard_layout.h"

namespace pelmora::macro::test {
namespace {

constexpr uint32_t kA = 0x1E, kB = 0x30, kShift = 0x2A, kRAlt = 0xE038, kTab = 0x0F;

class RecorderTest : public LibraryTest {
 protected:
  void SetUp() override {
    KeyboardLayout::Current().Use("us");
    lib.Load();
    lib.AddGroup(u"G", -1);
    lib.AddMacro(0, -1, u"M");
    ASSERT_TRUE(lib.OpenMacro(0, 0));
    // Old content that a recording must replace.
    for (int i = 0; i < 5; ++i) lib.working().SetEvent(i, MacroEvent{3, kCodeXY, 9, 9, 99});
    lib.working().num = 5;
    lib.working().Recount();
    lib.working().rptType = kCycleUntilClick;
    ASSERT_TRUE(lib.StoreWorkingRecord(0, 0));
    ASSERT_TRUE(rec.StartRecording(0, 0));
  }

  const MacroRecord& Stored() const { return lib.groups()[0].macros[0].record; }

  Recorder rec{lib};
};

TEST_F(RecorderTest, KeysBecomeEventsWithMeasuredGaps) {
  EXPECT_EQ(rec.RecordKey(kA, kWmKeyDown, 1000), "A");
  EXPECT_EQ(rec.RecordKey(kA, kWmKeyUp, 1130), "A");
  EXPECT_EQ(rec.RecordKey(kB, kWmKeyDown, 1500), "B");
  EXPECT_EQ(rec.RecordKey(kB, kWmKeyUp, 1502), "B");
  ASSERT_TRUE(rec.StopRecording(1));

  auto reloaded = Reloaded();
  const MacroRecord& r = reloaded->groups()[0].macros[0].record;
  EXPECT_EQ(r.num, 4);
  EXPECT_EQ(r.Event(0), (MacroEvent{1, 4, 0, 0, 130}));
  EXPECT_EQ(r.Event(1), (MacroEvent{2, 4, 0, 0, 370}));
  EXPECT_EQ(r.Event(2), (MacroEvent{1, 5, 0, 0, 2}));
  EXPECT_EQ(r.Event(3), (MacroEvent{2, 5, 0, 0, 20}));  // the last event waits 20 ms
  EXPECT_EQ(r.numXY, 0);
  EXPECT_EQ(r.macRpt, 1);
  EXPECT_EQ(r.rptType, kCycleUntilClick);  // the cycle mode stays
}

TEST_F(RecorderTest, IgnoredInput) {
  struct Step {
    uint32_t scan, message, time;
    const char* answer;
  } steps[] = {
      {kShift, kWmKeyUp, 10, kRecordIgnored},  // released, but pressed before recording
      {kA, kWmKeyDown, 20, "A"},
      {kA, kWmKeyDown, 50, kRecordIgnored},  // auto-repeat
      {kA, kWmKeyDown, 80, kRecordIgnored},
      {kB, kWmKeyDown, 90, "B"},
      {kA, kWmKeyDown, 95, kRecordIgnored},  // A is still held: a repeat, not a second press
      {kA, kWmKeyUp, 100, "A"},
      {kA, kWmKeyUp, 110, kRecordIgnored},   // repeat of the same message
      {kRAlt, kWmSysKeyDown, 120, "R-Alt"},  // AltGr: right Alt only
      {kRAlt, kWmSysKeyUp, 130, "R-Alt"},
      {kTab, kWmKeyDown, 140, "Tab"},
      {kTab, 999, 150, kRecordIgnored},  // not a key message
  };
  for (const Step& s : steps) EXPECT_EQ(rec.RecordKey(s.scan, s.message, s.time), s.answer) << s.time;
  EXPECT_EQ(rec.length(), 6);
  rec.StopRecording(1);
  EXPECT_EQ(Stored().Event(3), (MacroEvent{1, 230, 0, 0, 10}));
}

TEST_F(RecorderTest, GapsAreCappedAndWrapAtMidnight) {
  struct Case {
    uint32_t first, second;
    uint16_t delay;
  } cases[] = {
      {1000, 16000, 10000},                                   // a 15 s pause
      {1000, 11000, 10000},                                   // exactly the cap
      {1000, 10999, 9999},         {kDayMs - 300, 200, 500},  // across midnight
      {kDayMs - 1, kDayMs - 1, 0},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(rec.StartRecording(0, 0));
    rec.RecordKey(kA, kWmKeyDown, c.first);
    rec.RecordKey(kA, kWmKeyUp, c.second);
    rec.StopRecording(1);
    EXPECT_EQ(Stored().macDly[0], c.delay) << c.first << " -> " << c.second;
  }
}

TEST(KeyEventTimesTest, GapsFollowTheEventStampsAcrossTheirWrap) {
  struct Case {
    uint64_t first, second;
    uint32_t gap;
  } cases[] = {
      {5000, 5130, 130},
      {0xFFFFFFF0, 0x20, 0x30},  // the input system's 32-bit clock wrapped
      {7, 7, 0},
  };
  for (const Case& c : cases) {
    KeyEventTimes times;
    times.Reset();
    const uint32_t a = times.TimeOfDayMs(c.first);
    const uint32_t b = times.TimeOfDayMs(c.second);
    EXPECT_EQ((b + kDayMs - a) % kDayMs, c.gap) << c.first << " -> " << c.second;
  }
}

TEST_F(RecorderTest, HeldKeyListIsNeverOverrun) {
  // Ten keys pressed together: the tenth has no slot and is not recorded,
  // nor is its release.
  for (uint32_t k = 0; k < 10; ++k) {
    EXPECT_EQ(rec.RecordKey(0x10 + k, kWmKeyDown, k) == kRecordIgnored, k == 9) << k;
  }
  EXPECT_EQ(rec.heldKeys(), kHeldKeySlots);
  for (uint32_t k = 10; k-- > 0;) {
    EXPECT_EQ(rec.RecordKey(0x10 + k, kWmKeyUp, 20 + k) == kRecordIgnored, k == 9) << k;
  }
  EXPECT_EQ(rec.heldKeys(), 0);
  EXPECT_EQ(rec.length(), 18);
  // Released in another order than pressed: the list closes its gaps.
  rec.RecordKey(kA, kWmKeyDown, 40);
  rec.RecordKey(kB, kWmKeyDown, 41);
  rec.RecordKey(kA, kWmKeyUp, 42);
  EXPECT_EQ(rec.RecordKey(kB, kWmKeyUp, 43), "B");
  EXPECT_EQ(rec.heldKeys(), 0);
}

TEST_F(RecorderTest, TheTwoHundredFirstEventIsRefused) {
  for (int i = 0; i < kMaxRecorded / 2; ++i) {
    ASSERT_NE(rec.RecordKey(kA, kWmKeyDown, i * 10), kRecordIgnored);
    ASSERT_NE(rec.RecordKey(kA, kWmKeyUp, i * 10 + 5), kRecordIgnored);
  }
  EXPECT_EQ(rec.RecordKey(kB, kWmKeyDown, 5000), kRecordFull);
  ASSERT_TRUE(rec.StopRecording(0));
  EXPECT_EQ(Reloaded()->groups()[0].macros[0].record.num, kMaxRecorded);
  EXPECT_FALSE(rec.recording());
  EXPECT_EQ(rec.RecordKey(kB, kWmKeyDown, 5000), kRecordIgnored);
  EXPECT_FALSE(rec.StopRecording(1));
}


TEST_F(RecorderTest, AnEmptyRecordingKeepsTheMacro) {
  const MacroRecord before = Stored();
  const std::string file = FileText(paths.library);
  ASSERT_TRUE(rec.StopRecording(1));
  EXPECT_EQ(Stored(), before);
  EXPECT_EQ(lib.working(), before);
  EXPECT_EQ(FileText(paths.library), file);
}

TEST_F(RecorderTest, KeysStillHeldAtTheEndAreReleased) {
  struct Case {
    const char* name;
    int pairs;  // A down/up pairs before the held keys
    std::vector<uint8_t> tail;
  } cases[] = {
      // Shift then B held when the user stops: B released first, then Shift.
      {"stopped", 0, {225, 5, 5, 225}},
      // The limit hit on a press: the held keys still get their release.
      {"limit", kMaxRecorded / 2 - 1, {225, 5, 5, 225}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(rec.StartRecording(0, 0));
    uint32_t t = 0;
    for (int i = 0; i < c.pairs; ++i) {
      rec.RecordKey(kA, kWmKeyDown, t += 5);
      rec.RecordKey(kA, kWmKeyUp, t += 5);
    }
    rec.RecordKey(kShift, kWmKeyDown, t += 5);
    rec.RecordKey(kB, kWmKeyDown, t += 5);
    if (c.pairs > 0) {
      EXPECT_EQ(rec.RecordKey(kA, kWmKeyDown, t += 5), kRecordFull);
      rec.StopRecording(0);
    } else {
      rec.StopRecording(1);
    }
    const MacroRecord& r = Stored();
    ASSERT_EQ(r.num, c.pairs * 2 + 4);
    const int base = r.num - 4;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r.macVal[base + i], c.tail[i]) << i;
    EXPECT_EQ(r.macSta[base + 2], kStateRelease);
    EXPECT_EQ(r.macSta[base + 3], kStateRelease);
  }
}

TEST_F(RecorderTest, TheRepeatFilterStartsAfreshWithEachRecording) {
  rec.RecordKey(kA, kWmKeyDown, 10);
  rec.StopRecording(1);
  ASSERT_TRUE(rec.StartRecording(0, 0));
  // The same key and message as the last event of the previous recording.
  EXPECT_EQ(rec.RecordKey(kA, kWmKeyDown, 40), "A");
  EXPECT_EQ(rec.length(), 1);
}

}  // namespace
}  // namespace pelmora::macro::test
