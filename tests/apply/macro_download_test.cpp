// Macros as the mouse stores them: the per-key table, the encoded macros in
// the macro region, and a whole profile set read back from the mouse.

#include "apply/apply_fixture.h"

namespace pelmora::device {
namespace {

using macro::MacroRecord;
using nlohmann::json;

// What the decoder reports for event i of a record, built from the record
// the way the mouse interprets it: signed deltas, press/release from the
// delay byte, total delay.
json ExpectedEvent(const MacroRecord& r, int i) {
  // x and y come from the event's extra values. For most codes only x is used.
  const int state = r.macSta[i], code = r.macVal[i], x = r.extVal[i][0], y = r.extVal[i][1];
  // Delays above 10000 are reported capped at 10000, as the encoding stores them.
  const int delay = std::min<int>(r.macDly[i], 10000);
  json e;
  // Code 253 is a pure delay event and reads back as code 0.
  e["code"] = code == 253 ? 0 : code;
  // A zero delay is encoded as 1, so that is what the decoder reports.
  e["delay"] = delay == 0 ? 1 : delay;
  switch (code) {
    case 246:
      // The state picks the signs: 3 negates x, 4 negates both, 6 negates y. For example, state 4
      // with x 10 and y 20 gives dx -10 and dy -20, while state 5 leaves both positive.
      e["dx"] = (state == 3 || state == 4) ? -x : x;
      e["dy"] = (state == 4 || state == 6) ? -y : y;
      break;
    case 247:
      // The scroll value is x for state 7 and -x otherwise, narrowed to a signed byte, so state 8
      // with x 3 gives -3.
      e["value"] = static_cast<int8_t>(state == 7 ? x : -x);
      break;
    case 248:
      e["state"] = state;
      // Only the low byte of x is compared as the level.
      e["level"] = x & 0xFF;
      break;
    case 250:
      e["state"] = state;
      // The whole of x is expected back as the usage, for example 0x0183.
      e["usage"] = x;
      break;
    case 0:
    // Codes 0 and 253 are checked only by code and delay.
    case 253:
      break;
    default:
      e["state"] = state;
      break;
  }
  return e;
}

// The decoded events without the LED fields (checked on their own).
json Events(const json& macro) {
  json out = json::array();
  // Each event is copied, so erasing the layout-dependent fields leaves the decoded document
  // untouched.
  for (json e : macro["events"]) {
    e.erase("offset");
    e.erase("ledData");
    out.push_back(e);
  }
  return out;
}

json ExpectedEvents(const MacroRecord& r) {
  json out = json::array();
  // Only the first num events are expected; slots beyond num are ignored.
  for (int i = 0; i < r.num; ++i) out.push_back(ExpectedEvent(r, i));
  return out;
}

// Slots are numbered from 1 here (callers pass button + 1). The returned pointer aims into decoded
// and is valid only while decoded lives. It is nullptr when the slot has no per-key entry.
const json* EntryOf(const json& decoded, int profile, int slot) {
  for (const json& e : decoded["profiles"][profile]["perKey"])
    if (e["slot"] == slot) return &e;
  return nullptr;
}

TEST_F(ApplyTest, MacroBytesFollowTheEncoding) {
  ApplyState s = BaseSettings();
  s.slots[0][0].keyValue = 50;
  s.slots[0][0].macro = MakeMacro(0, 3,
                                  {
                                      {1, 4, 0, 0, 20},       // press A after 20 ms
                                      {2, 4, 0, 0, 20},       // release A after 20 ms
                                      {0, 0, 0, 0, 300},      // 300 ms: 46 plus two continuation pairs
                                      {1, 5, 0, 0, 0},        // zero delay is sent as 1
                                      {2, 5, 0, 0, 254},      // 127 + (127, 0) + (0, 0)
                                      {1, 241, 0, 0, 60000},  // capped at 10000
                                  });
  ASSERT_TRUE(Apply(s).ok());
  const unsigned start = MacroStart(0, 1);
  // The first macro of profile 0 slot 1 is placed right at the start of the macro region.
  EXPECT_EQ(start, kMacroRegionStart);
  Bytes expected = {3,    0,                   // played three times
                    0x94, 4, 0x14, 4,          // press / release after 20 ms
                    46,   0, 127,  0, 127, 0,  //
                    0x81, 5,                   //
                    127,  5, 127,  0, 0,   0};
  // 94 + 78 × 127 = 10000, so the capped 60000 ms delay is the first pair plus 78 continuation
  // pairs.
  Bytes tenSeconds = {0x80 | 94, 241};
  for (int i = 0; i < 78; ++i) tenSeconds.insert(tenSeconds.end(), {127, 0});
  expected.insert(expected.end(), tenSeconds.begin(), tenSeconds.end());
  EXPECT_EQ(MemoryRange(start, static_cast<unsigned>(expected.size())), expected);

  // Table entry: event total 6, start address in bytes 5-6.
  const unsigned e = PerKeyEntryAddress(0, 0);
  EXPECT_EQ(MemoryRange(e, 10), (Bytes{0, 6, 0, 0, 0, 0x00, 0x04, 0, 0, 0}));
  // Byte 8 holds slot 1's key code, and 13 is the code the other tests expect for a macro played a
  // set number of times.
  EXPECT_EQ(At(8), 13);
}

TEST_F(ApplyTest, CycleModeAndOptionsChooseTheKeyCode) {
  ApplyState s = BaseSettings();
  auto once = MakeMacro(0, 1, {{1, 4, 0, 0, 10}, {2, 4, 0, 0, 10}});
  auto held = MakeMacro(2, 1, {{1, 4, 0, 0, 10}, {2, 4, 0, 0, 10}});
  auto click = MakeMacro(5, 1, {{1, 4, 0, 0, 10}});
  auto toggled = MakeMacro(1, 7, {{1, 4, 0, 0, 10}});
  auto empty = MakeMacro(0, 1, {});
  struct Case {
    int button;
    int value;
    int leftValEn;
    std::shared_ptr<MacroRecord> macro;
    int code;
  };
  // Code 0 means the key gets no macro and no per-key entry. The click macro without leftValEn and
  // the empty macro both end up there.
  std::vector<Case> cases = {
      {0, 50, 0, once, 13},  {1, 50, 0, held, 14},  {2, 50, 1, once, 30}, {3, 50, 1, held, 31},
      {4, 50, 0, click, 0},  {5, 50, 1, click, 30}, {6, 50, 0, empty, 0}, {7, 100, 0, held, 14},
      {8, 150, 0, once, 30}, {9, 151, 0, held, 31}, {10, 8, 0, once, 13}, {11, 44, 0, toggled, 13},
  };
  for (const Case& c : cases) {
    s.slots[1][c.button].keyValue = c.value;
    s.slots[1][c.button].leftValEn = c.leftValEn;
    s.slots[1][c.button].macro = c.macro;
  }
  ASSERT_TRUE(Apply(s).ok());
  json d = Decoded();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "button " << c.button);
    EXPECT_EQ(d["profiles"][1]["keys"][c.button]["code"], c.code);
    const json* entry = EntryOf(d, 1, c.button + 1);
    // A per-key entry must exist exactly when the key code is nonzero.
    ASSERT_EQ(entry != nullptr, c.code != 0);
    if (entry) {
      // Repeat header: 1, 0 for the two repeat-until modes, else the count.
      int header = c.macro->rptType == 1 || c.macro->rptType == 2 ? 1 : c.macro->macRpt;
      EXPECT_EQ((*entry)["macro"]["header"], header);
      EXPECT_EQ(Events((*entry)["macro"]), ExpectedEvents(*c.macro));
    }
  }
}

TEST_F(ApplyTest, RandomDelaysLeaveLibraryMacrosToTheProgram) {
  ApplyState s = BaseSettings();
  s.useRandomDelay = true;
  auto m = MakeMacro(0, 1, {{1, 4, 0, 0, 10}});
  s.slots[0][0] = Key(50, 0, m);
  s.slots[0][1] = Key(50, 1, m);  // left-button macros stay in the mouse
  ASSERT_TRUE(Apply(s).ok());
  // Bytes 8 and 9 are the key codes of profile 0 slots 1 and 2, which share the same macro but
  // differ in leftValEn.
  EXPECT_EQ(At(8), 0);
  EXPECT_EQ(At(9), 30);
}

TEST_F(ApplyTest, EveryEventFormIsReadBack) {
  auto m = std::make_shared<MacroRecord>();
  *m = *MakeMacro(0, 2,
                  {
                      {3, 246, 10, 20, 5},
                      {4, 246, 10, 20, 5},
                      {5, 246, 300, 2, 5},
                      {6, 246, 1, 1000, 5},
                      {7, 247, 3, 0, 5},
                      {8, 247, 3, 0, 5},
                      {9, 248, 4, 0, 5},
                      {10, 248, 0, 0, 5},
                      {11, 250, 0x00E9, 0, 5},
                      {12, 250, 0x0183, 0, 5},
                      {1, 241, 0, 0, 5},
                      {2, 241, 0, 0, 5},
                      {1, 243, 0, 0, 5},
                      {2, 243, 0, 0, 500},
                      {0, 253, 0, 0, 1000},
                      {1, 225, 0, 0, 5},
                      {2, 225, 0, 0, 5},
                  });
  ApplyState s = BaseSettings();
  s.slots[2][4] = Key(100, 0, m);
  ASSERT_TRUE(Apply(s).ok());
  json d = Decoded();
  const json* entry = EntryOf(d, 2, 5);
  ASSERT_NE(entry, nullptr);
  // All 17 events are counted, including the delay-only event with code 253.
  EXPECT_EQ((*entry)["eventCount"], 17);
  EXPECT_EQ(Events((*entry)["macro"]), ExpectedEvents(*m));
  // A DPI change to a level sets the top bit of its delay byte.
  const unsigned start = MacroStart(2, 5);
  // The offset skips the two-byte header and the six move and scroll events before it, landing on
  // the first DPI event (level 4). Its delay byte is 0x80 | 5.
  EXPECT_EQ(MemoryRange(start + 2 + 6 * 4 + 4 * 2, 4), (Bytes{0x85, 0xF8, 4, 0}));
}

TEST_F(ApplyTest, LedEventsPointAtTheirDataAfterTheEvents) {
  auto m = MakeMacro(0, 1, {{13, 249, 1, 0, 5}, {15, 249, 0, 0, 5}});
  auto record = std::make_shared<MacroRecord>(*m);
  record->ledBlocks[0][0] = 1;  // one colour: n - 1 = 0, then 7 bytes
  for (int i = 1; i < 8; ++i) record->ledBlocks[0][i] = static_cast<uint8_t>(0x10 + i);
  record->ledBlocks[1][0] = 2;  // two colours: 1, then 11 bytes
  for (int i = 1; i < 12; ++i) record->ledBlocks[1][i] = static_cast<uint8_t>(0x20 + i);
  ApplyState s = BaseSettings();
  s.slots[3][0] = Key(50, 0, record);
  ASSERT_TRUE(Apply(s).ok());
  json d = Decoded();
  const json* entry = EntryOf(d, 3, 1);
  ASSERT_NE(entry, nullptr);
  const json& events = (*entry)["macro"]["events"];
  ASSERT_EQ(events.size(), 2u);
  // Header 2 + two events of 4 bytes: block 1's copy (x = 1) at offset 10,
  // block 0's copy at 10 + 12.
  EXPECT_EQ(events[0]["state"], 13);
  EXPECT_EQ(events[0]["offset"], 10);
  EXPECT_EQ(events[1]["state"], 15);
  EXPECT_EQ(events[1]["offset"], 22);
  Bytes first = {1};
  for (int i = 1; i < 12; ++i) first.push_back(static_cast<uint8_t>(0x20 + i));
  // Event 0's LED data is block 1's copy: its count byte 1 (two colours minus one) followed by the
  // 11 colour bytes.
  EXPECT_EQ(events[0]["ledData"].get<Bytes>(), first);
  const unsigned start = MacroStart(3, 1);
  // Event 1 starts after the header and event 0, at offset 6. It holds delay 5, code 0xF9 and the
  // data offset 22.
  EXPECT_EQ(MemoryRange(start + 6, 4), (Bytes{5, 0xF9, 22, 0x80}));
}

TEST_F(ApplyTest, UnencodableStatesAreLeftOut) {
  // A move without a direction, a key event that is neither press nor
  // release, an LED event in a macro that counts none.
  auto m = MakeMacro(0, 1, {{1, 4, 0, 0, 5}, {0, 246, 1, 1, 5}, {0, 4, 0, 0, 5}, {2, 4, 0, 0, 5}});
  auto record = std::make_shared<MacroRecord>(*m);
  // A fifth event is added by hand as an LED event, with num raised to count it and numLed kept at
  // 0.
  record->macSta[4] = 13;
  record->macVal[4] = 249;
  record->num = 5;
  record->numLed = 0;
  ApplyState s = BaseSettings();
  s.slots[0][0] = Key(60, 0, record);
  ASSERT_TRUE(Apply(s).ok());
  json d = Decoded();
  const json* entry = EntryOf(d, 0, 1);
  ASSERT_NE(entry, nullptr);
  // Only the press and release of key 4 survive. The stateless move, the stateless key event and
  // the LED event are dropped from the count as well as from the bytes.
  EXPECT_EQ((*entry)["eventCount"], 2);
  EXPECT_EQ((*entry)["macro"]["events"].size(), 2u);
  // What remains is header 1, 0, then press after 5 ms (0x85) and release after 5 ms, both of code
  // 4.
  EXPECT_EQ(MemoryRange(MacroStart(0, 1), 6), (Bytes{1, 0, 0x85, 4, 5, 4}));
}

// Four profiles with macros on several buttons each, read back whole.
TEST_F(ApplyTest, FullProfileSetIsReadBackAsTheProfileSays) {
  ApplyState s = BaseSettings();
  s.curProfile = 3;
  s.curDpi = 2;
  s.pollingCode = PollingCode(2);
  // Level 4 is disabled and each level gets its own gear and colour, so a misplaced level shows up
  // in the read-back.
  for (int i = 0; i < 6; ++i) s.dpi[i] = Dpi(i != 4, 2 + 3 * i, 0xFF000000u | (i * 0x2A1B0Cu));
  for (int i = 0; i < 7; ++i) s.ledColours[i] = Led(i % 2 != 0, 0xFF000000u | (i * 0x131F25u));

  std::vector<std::shared_ptr<MacroRecord>> macros;
  for (int k = 0; k < 8; ++k) {
    auto m = std::make_shared<MacroRecord>();
    m->rptType = static_cast<uint8_t>(k % 3);
    m->macRpt = static_cast<uint16_t>(k + 1);
    // Event counts run from 4 to 25 with alternating press and release, so the macros differ in
    // size and start address.
    int n = 4 + 3 * k;
    for (int i = 0; i < n; ++i) {
      m->macSta[i] = static_cast<uint8_t>(i % 2 == 0 ? 1 : 2);
      m->macVal[i] = static_cast<uint8_t>(4 + (i / 2 + k) % 30);
      m->macDly[i] = static_cast<uint16_t>((i * 37 + k * 11) % 400);
    }
    m->num = static_cast<uint16_t>(n);
    macros.push_back(m);
  }
  struct Assignment {
    int button;
    int value;
    int leftValEn;
  };
  const std::vector<Assignment> perProfile = {{0, 50, 0}, {2, 150, 0}, {3, 100, 0}, {6, 50, 1}, {8, 40, 0}};
  for (int p = 0; p < 4; ++p) {
    for (size_t a = 0; a < perProfile.size(); ++a) {
      SlotState& key = s.slots[p][perProfile[a].button];
      key.keyValue = perProfile[a].value;
      key.leftValEn = perProfile[a].leftValEn;
      // (p * 2 + a) % 8 rotates the macros across profiles. For example, profile 1 assignment 2
      // (button 3) gets macro 4.
      key.macro = macros[(p * 2 + a) % macros.size()];
    }
    s.slots[p][9].keyValue = 29 + p;  // a media key
  }

  ASSERT_TRUE(Apply(s, 4242).ok());
  EXPECT_EQ(mouse_->violations().Total(), 0);
  json d = Decoded();
  EXPECT_EQ(d["stamp"], 4242);
  EXPECT_EQ(d["currentProfile"], 3);
  // Polling selection 2 becomes mouse code 1.
  EXPECT_EQ(d["pollingCode"], 1);
  EXPECT_EQ(d["dpi"]["current"], 2);
  for (int i = 0; i < 6; ++i) {
    const json& level = d["dpi"]["levels"][i];
    EXPECT_EQ(level["enabled"], i != 4);
    EXPECT_EQ(level["gear"], 2 + 3 * i);
    Nibbles n = ColourNibbles(i * 0x2A1B0Cu);
    EXPECT_EQ(level["colour"], json::array({n.r, n.g, n.b}));
  }
  for (int i = 0; i < 7; ++i) {
    const json& colour = d["lighting"]["colours"][i];
    EXPECT_EQ(colour["enabled"], i % 2 == 1);
    Nibbles n = ColourNibbles(i * 0x131F25u);
    EXPECT_EQ(colour["colour"], json::array({n.r, n.g, n.b}));
  }

  unsigned previousStart = 0;
  for (int p = 0; p < 4; ++p) {
    for (size_t a = 0; a < perProfile.size(); ++a) {
      const int slot = perProfile[a].button + 1;
      SCOPED_TRACE(testing::Message() << "profile " << p << " slot " << slot);
      const MacroRecord& m = *macros[(p * 2 + a) % macros.size()];
      const json* entry = EntryOf(d, p, slot);
      ASSERT_NE(entry, nullptr);
      const unsigned start = (*entry)["macro"]["start"];
      EXPECT_EQ(start % 8, 0u);
      // Starts are checked in profile-then-slot order: each must be aligned to 8 and lie above the
      // previous one.
      EXPECT_GT(start, previousStart);
      previousStart = start;
      EXPECT_EQ((*entry)["eventCount"], m.num);
      EXPECT_EQ(Events((*entry)["macro"]), ExpectedEvents(m));
      const int held = m.rptType == 2 ? 1 : 0;
      const int value = perProfile[a].value;
      // For example, profile 0 button 6 (assignment 3) gets macro 3. Its rptType is 0, so held is
      // 0, and with leftValEn set the expected code is 30.
      int code = value == 40               ? 13
                 : value == 150            ? 30 + held
                 : perProfile[a].leftValEn ? 30 + held
                                           : 13 + held;
      EXPECT_EQ(d["profiles"][p]["keys"][slot - 1]["code"], code);
    }
    const json* media = EntryOf(d, p, 10);
    ASSERT_NE(media, nullptr);
    EXPECT_EQ(d["profiles"][p]["keys"][9]["code"], 15);
    EXPECT_EQ((*media)["extra"], *ConsumerUsage(29 + p));
  }
  EXPECT_EQ(d["macroEnd"].get<unsigned>() % 8, 0u);
  // The region end is also aligned to 8 and lies beyond the last macro's start.
  EXPECT_GT(d["macroEnd"].get<unsigned>(), previousStart);
}

TEST_F(ApplyTest, OversizeImageIsRefusedWithNothingSent) {
  ApplyState s = BaseSettings();
  auto big = std::make_shared<MacroRecord>();
  big->num = macro::kMaxEvents;
  for (int i = 0; i < big->num; ++i) {
    big->macSta[i] = 1 + i % 2;
    big->macVal[i] = 4;
    big->macDly[i] = 10;
  }
  // Six such macros take 3312 bytes; five take 2760, which fits.
  for (int j = 0; j < 6; ++j) s.slots[0][j] = Key(50, 0, big);  // 6 x 552 bytes from 0x400
  ApplyOutcome outcome = Apply(s);
  EXPECT_EQ(outcome.status, ApplyStatus::TooLarge);
  ASSERT_TRUE(observer_.refused.has_value());
  ASSERT_TRUE(observer_.finished.has_value());
  EXPECT_EQ(observer_.finished->status, ApplyStatus::TooLarge);
  // The size check happens before any report, so the recorder stays empty and no progress is
  // reported.
  EXPECT_TRUE(recorder_->attempts().empty());
  EXPECT_TRUE(observer_.progress.empty());
  // Nothing reached the mouse, so it holds no valid configuration.
  EXPECT_FALSE(Decoded()["valid"].get<bool>());

  // Five such macros fit.
  s.slots[0][5] = Key(1, 0, nullptr);
  EXPECT_TRUE(Apply(s).ok());
}

}  // namespace
}  // namespace pelmora::device
