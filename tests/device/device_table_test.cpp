/*
 * Checks the device table layer: the fourteen rows BuiltInRows returns, the parser ParseDeviceList
 * that turns an "NDevice" JSON array into DeviceEntry rows, the folder lookup ResourceFolder and
 * the letter-case-blind name comparison. The parsing tests cover the conversions (Pid and Vid as
 * hexadecimal text, UITextName as an array of UTF-16 code units) and the defaults for absent keys.
 * They also show that parsing is all or nothing: on any failure it returns false, fills the error
 * text and leaves the caller's vector exactly as it was.
 */
#include "device/device_table.h"

#include <gtest/gtest.h>

namespace pelmora::device {
namespace {

// The first loop checks what every built-in row shares; the second checks what differs, row by row
// and in order.
TEST(DeviceTableTest, BuiltInRows) {
  const std::vector<DeviceEntry> rows = BuiltInRows();
  ASSERT_EQ(rows.size(), 14u);
  for (const DeviceEntry& row : rows) {
    // Several rows are named "Null", so the normal image is added to the trace to tell them apart.
    SCOPED_TRACE(row.DevName + " " + row.NormalImage);
    EXPECT_EQ(row.Vid, 0x30FA);
    EXPECT_EQ(row.InfoWord, 255);
    EXPECT_EQ(row.Exist, 0);
    EXPECT_TRUE(row.DevPath.empty());
    EXPECT_TRUE(row.ChipString.empty());
    EXPECT_TRUE(row.NotDeviceImage.empty());
    EXPECT_FALSE(row.hDevWr);
    EXPECT_EQ(row.Width, 100);
    EXPECT_EQ(row.Height, 1);
    EXPECT_EQ(row.Padding, (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_EQ(row.DevCmpStr, 0);
    EXPECT_EQ(row.IsStore, 0);
    // Built-in rows have no separate pushed image: it always equals the hot image.
    EXPECT_EQ(row.HotImage, row.PushedImage);
  }
  struct Expected {
    int devType, pid;
    const char* devName;
    const char16_t* uiText;
    const char *normal, *hot, *folder, *typeString;
  };
  // Order matters because expected[i] is matched to rows[i]. UI texts are compared exactly, so
  // their spaces count: the KB1 entry has a trailing space and KB2 does not. The PAD2 row has
  // DevType 3 but the type string "Headphone".
  const Expected expected[] = {
      {1, 0x1441, "TRV_OKA-GM1", u" TRV_OKA-GM1 ", "M1-1.png", "M1-2.png", "MouseA", "Mouse"},
      {1, 0x1441, "TRV_OKA-GM2", u" TRV_OKA-GM2 ", "M2-1.png", "M2-2.png", "MouseB", "Mouse"},
      {1, 0x1441, "TRV_OKA-GM3", u" TRV_OKA-GM3 ", "M3-1.png", "M3-2.png", "MouseC", "Mouse"},
      {1, 0x1441, "TRV_OKA-GM4", u" TRV_OKA-GM4 ", "M4-1.png", "M4-2.png", "MouseE", "Mouse"},
      {1, 0x1441, "TRV_OKA-GM5", u" TRV_OKA-GM5 ", "M5-1.png", "M5-2.png", "MouseF", "Mouse"},
      {2, 0x2351, "TRV_OKA-KB1", u" TRV_OKA-KB1 ", "KB1-1.png", "KB1-2.png", "KeyboardA", "Keyboard"},
      {2, 0x2351, "TRV_OKA-KB2", u" TRV_OKA-KB2", "KB2-1.png", "KB2-2.png", "KeyboardB", "Keyboard"},
      {2, 0x2351, "TRV_OKA-KB3", u" TRV_OKA-KB3", "KB3-1.png", "KB3-2.png", "KeyboardC", "Keyboard"},
      {2, 0x1040, "Null", u"Ui10", "KB4-1.png", "KB4-2.png", "KeyboardD", "Keyboard"},
      {3, 0x3031, "TRV_OKA-PAD1", u"TRV_OKA-PAD1", "P1-1.png", "P1-2.png", "PadA", "Pad"},
      {3, 0x3031, "TRV_OKA-PAD2", u"TRV_OKA-PAD2", "P2-1.png", "P2-2.png", "PadB", "Headphone"},
      {3, 0x3001, "Null", u"Ui3", "1003_1.png", "1003_2.png", "PadA", "Pad"},
      {3, 0x4001, "Null", u"Ui6", "3001_1.png", "3001_2.png", "PadA", "Pad"},
      {3, 0x4001, "Null", u"Ui7", "3002_1.png", "3002_2.png", "PadA", "Pad"},
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].DevType, expected[i].devType);
    EXPECT_EQ(rows[i].Pid, expected[i].pid);
    EXPECT_EQ(rows[i].DevName, expected[i].devName);
    EXPECT_EQ(rows[i].UITextName, expected[i].uiText);
    EXPECT_EQ(rows[i].NormalImage, expected[i].normal);
    EXPECT_EQ(rows[i].HotImage, expected[i].hot);
    EXPECT_EQ(rows[i].DevFolder, expected[i].folder);
    EXPECT_EQ(rows[i].DevTypeString, expected[i].typeString);
    // Only rows named exactly "Null" are placeholders: indices 8, 11, 12 and 13.
    EXPECT_EQ(rows[i].IsPlaceholder(), std::string(expected[i].devName) == "Null");
  }
}

// The first row sets every known key plus one unknown key, which must be skipped without error.
// The second row sets only UITextName, so all its other fields show the defaults.
TEST(DeviceTableTest, ParsesRowsWithConversionsAndDefaults) {
  const char* text = R"({"NDevice": [
      {"DevType": 1, "Pid": "1441", "Vid": "30fa", "DevName": "TRV_OKA-GM1", "ChipString": "OKA_GM1",
       "UITextName": [84, 101, 115, 116], "NormalImage": "M1-1.png", "HotImage": "M1-2.png",
       "PushedImage": "M1-3.png", "NotDeviceImage": "M1-0.png", "DevFolder": "MouseA",
       "DevTypeString": "Mouse", "Width": 120, "Height": 90, "Padding": [1, 2, 3, 4], "DevCmpStr": 0,
       "DevNO": 7, "IsStore": 4, "StoreType": 2, "Unknown": {"ignored": true}},
      {"UITextName": [true, 65.9, 65601, 55357, 56832, 56320]}
  ]})";
  std::vector<DeviceEntry> rows;
  std::string error;
  ASSERT_TRUE(ParseDeviceList(text, rows, error)) << error;
  ASSERT_EQ(rows.size(), 2u);

  const DeviceEntry& a = rows[0];
  EXPECT_EQ(a.DevType, 1);
  // "1441" is read as hexadecimal, giving 0x1441, which is 5185.
  EXPECT_EQ(a.Pid, 0x1441);  // hexadecimal, not 1441
  EXPECT_EQ(a.Vid, 0x30FA);
  EXPECT_EQ(a.DevName, "TRV_OKA-GM1");
  EXPECT_EQ(a.ChipString, "OKA_GM1");
  // The code units 84, 101, 115 and 116 spell "Test".
  EXPECT_EQ(a.UITextName, u"Test");
  EXPECT_EQ(a.UITextNameUtf8(), "Test");
  EXPECT_EQ(a.PushedImage, "M1-3.png");
  EXPECT_EQ(a.NotDeviceImage, "M1-0.png");
  EXPECT_EQ(a.Width, 120);
  EXPECT_EQ(a.Height, 90);
  EXPECT_EQ(a.Padding, (std::array<int, 4>{1, 2, 3, 4}));
  EXPECT_EQ(a.DevCmpStr, 0);
  EXPECT_EQ(a.DevNO, 7);
  EXPECT_EQ(a.IsStore, 4);
  EXPECT_EQ(a.StoreType, 2);
  // For this mouse row the folder gets the "./res/DodazAzev/" prefix. For the pad row checked at
  // the end of the test, the folder is returned unchanged.
  EXPECT_EQ(ResourceFolder(a), "./res/DodazAzev/MouseA");

  // Absent keys keep the defaults; code units may be booleans, floats
  // (truncated) or wider numbers (cut to 16 bits).
  const DeviceEntry& b = rows[1];
  // The parser's defaults are not those of the built-in rows: Height is 100 here but 1 there, and
  // DevCmpStr is 1 here but 0 there.
  EXPECT_EQ(b.Width, 100);
  EXPECT_EQ(b.Height, 100);
  EXPECT_EQ(b.DevCmpStr, 1);
  EXPECT_EQ(b.Padding, (std::array<int, 4>{0, 0, 0, 0}));
  EXPECT_EQ(b.InfoWord, 255);
  EXPECT_EQ(b.Exist, 0);
  EXPECT_TRUE(b.DevName.empty());
  // Each code unit is traced: true becomes 1, 65.9 is cut to 65 ('A'), and 65601 - 65536 = 65
  // ('A'). 55357, 56832 and 56320 are 0xD83D, 0xDE00 and 0xDC00.
  EXPECT_EQ(b.UITextName, (std::u16string{1, u'A', u'A', 0xD83D, 0xDE00, 0xDC00}));
  // A surrogate pair becomes one character; a lone surrogate U+FFFD.
  EXPECT_EQ(b.UITextNameUtf8(),
            "\x01"
            "AA\xF0\x9F\x98\x80\xEF\xBF\xBD");

  // A row with DevType 3, the case where no prefix is added.
  DeviceEntry pad;
  pad.DevType = 3;
  pad.DevFolder = "PadA";
  EXPECT_EQ(ResourceFolder(pad), "PadA");
}

// Each case starts from the built-in rows. The "bad row after a good one" case shows that good
// rows are not appended before the failure. Typing is strict: numbers must be JSON numbers, Pid
// must be text, null is not text, and a float outside int range fails.
TEST(DeviceTableTest, MalformedListLeavesRowsUntouched) {
  const struct {
    const char* what;
    const char* text;
  } cases[] = {
      {"not JSON", R"({"NDevice": [)"},
      {"empty text", ""},
      {"top level array", R"([1, 2])"},
      {"no NDevice", R"({"Devices": []})"},
      {"NDevice not an array", R"({"NDevice": {"DevType": 1}})"},
      {"row not an object", R"({"NDevice": [5]})"},
      {"number given as text", R"({"NDevice": [{"DevType": "1"}]})"},
      {"Pid given as number", R"({"NDevice": [{"Pid": 1441}]})"},
      {"DevName given as number", R"({"NDevice": [{"DevName": 5}]})"},
      {"null text", R"({"NDevice": [{"DevFolder": null}]})"},
      {"UITextName given as text", R"({"NDevice": [{"UITextName": "Test"}]})"},
      {"UITextName of texts", R"({"NDevice": [{"UITextName": ["T"]}]})"},
      {"Padding not an array", R"({"NDevice": [{"Padding": 4}]})"},
      {"float out of range", R"({"NDevice": [{"Width": 1e300}]})"},
      {"bad row after a good one", R"({"NDevice": [{"DevName": "A"}, {"IsStore": [4]}]})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<DeviceEntry> rows = BuiltInRows();
    std::string error;
    EXPECT_FALSE(ParseDeviceList(c.text, rows, error));
    EXPECT_FALSE(error.empty());
    ASSERT_EQ(rows.size(), 14u);
    EXPECT_EQ(rows[0].DevName, "TRV_OKA-GM1");
  }

  // Starting from an empty vector, the error text carries the JSON library's type message, so the
  // failing value can be found.
  std::vector<DeviceEntry> rows;
  std::string error;
  ASSERT_FALSE(ParseDeviceList(R"({"NDevice": [{"DevType": "1"}]})", rows, error));
  EXPECT_NE(error.find("type must be number, but is string"), std::string::npos) << error;
}

// The lengths must match, so a name that only extends the other, like "GM12" after "GM1", is not
// equal.
TEST(DeviceTableTest, ProductNamesCompareWithoutLetterCase) {
  EXPECT_TRUE(EqualsIgnoreCase("TRV_OKA-GM1", "trv_oka-gm1"));
  EXPECT_FALSE(EqualsIgnoreCase("TRV_OKA-GM1", "TRV_OKA-GM12"));
  EXPECT_FALSE(EqualsIgnoreCase("TRV_OKA-GM1", "TRV_OKA-GM2"));
}

}  // namespace
}  // namespace pelmora::device
