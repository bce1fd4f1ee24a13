/*
 * Checks the rules that tie an assignment code to the key popup: which tab and which plain key
 * list hold each code, how a list item's name yields its code for each category, and how category
 * option names convert both ways. KeyNameTable is checked on small JSON texts and on the shipped
 * LanguageText.json. In the shipped file, item names must carry their own codes and entries must
 * cover the named code constants.
 */
#include "profile/assignment_codes.h"

#include <gtest/gtest.h>

#include "profile/key_names.h"

namespace pelmora::profile {
namespace {

TEST(AssignmentCodes, TabIndexOfEveryCodeRange) {
  // Each row gives an inclusive code range and its tab. Together the rows cover every code from 0
  // through 153, plus 400, which joins 150 to 153 on tab 8, and -1, which lies outside every range
  // and falls back to tab 0.
  struct Case {
    int from, to, tab;
  } cases[] = {{0, 5, 0},     {6, 6, 4},     {7, 7, 1},     {8, 10, 0},    {11, 12, 4},  {13, 15, 0},
               {16, 16, 6},   {17, 20, 0},   {21, 21, 6},   {22, 22, 0},   {23, 26, 5},  {27, 28, 0},
               {29, 39, 3},   {40, 47, 1},   {48, 49, 0},   {50, 50, 2},   {51, 99, 0},  {100, 100, 7},
               {101, 149, 0}, {150, 153, 8}, {400, 400, 8}, {-1, -1, 0}};
  // The inner loop walks every code of a range, and streaming the code names the one that fails.
  for (const Case& c : cases)
    for (int code = c.from; code <= c.to; ++code) EXPECT_EQ(TabIndexForCode(code), c.tab) << code;
}

// ListForCode gives no list for 50, 100 and 150, which the tab table places on tabs 2, 7 and 8.
// Other codes in the 48 to 99 range, such as 60, fall to the mouse list.
TEST(AssignmentCodes, ListOfEveryPlainCode) {
  struct Case {
    int code;
    std::optional<KeyList> list;
  } cases[] = {{1, KeyList::Mouse},     {5, KeyList::Mouse},  {6, KeyList::DPI},    {7, KeyList::ShortCut},
               {8, KeyList::Mouse},     {11, KeyList::DPI},   {12, KeyList::DPI},   {16, KeyList::Led},
               {21, KeyList::Led},      {22, KeyList::Mouse}, {23, KeyList::Mode},  {26, KeyList::Mode},
               {28, KeyList::Mouse},    {29, KeyList::Media}, {39, KeyList::Media}, {40, KeyList::ShortCut},
               {47, KeyList::ShortCut}, {48, KeyList::Mouse}, {49, KeyList::Mouse}, {60, KeyList::Mouse},
               {50, std::nullopt},      {100, std::nullopt},  {150, std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(ListForCode(c.code), c.list) << c.code;
  EXPECT_STREQ(ListControlName(KeyList::Media), "list_MouseKey_Media");
}

// The digits after "mkey_itm_" are read differently by category: ShortCut takes all three digits
// of 123, while Led takes only the first two of 212, giving 21. A Media name whose digits run into
// a letter gives no code, and so do an empty or non-digit run, a name shorter than the prefix and
// the Macro category.
TEST(AssignmentCodes, CodeFromItemNames) {
  struct Case {
    Category category;
    const char* name;
    std::optional<int> code;
  } cases[] = {
      {Category::Mouse, "mkey_itm_01_LeftClick", 1},
      {Category::Mouse, "mkey_itm_60_Custom", 60},
      {Category::Mouse, "mkey_itm_7", 7},
      {Category::ShortCut, "mkey_itm_123_Long", 123},
      {Category::ShortCut, "mkey_itm__x", std::nullopt},
      {Category::Mouse, "mkey_itm_a1_x", std::nullopt},
      {Category::Mouse, "short", std::nullopt},
      {Category::Media, "mkey_itm_29_WebHome", 29},
      {Category::DPI, "mkey_itm_06_DpiLoop", 6},
      {Category::Led, "mkey_itm_212_x", 21},
      {Category::Mode, "mkey_itm_2", 2},
      {Category::Media, "mkey_itm_3x", std::nullopt},
      {Category::Macro, "mkey_itm_50_Macro", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(CodeFromItemName(c.category, c.name), c.code) << c.name;
}

// The loop covers every enumerator from 0 through Gun, and converting each name back must give the
// same category.
TEST(AssignmentCodes, OptionNamesRoundTrip) {
  for (int i = 0; i <= static_cast<int>(Category::Gun); ++i) {
    auto c = static_cast<Category>(i);
    EXPECT_EQ(CategoryFromOptionName(CategoryOptionName(c)), c);
  }
  EXPECT_EQ(CategoryFromOptionName("opt_nothing"), std::nullopt);
}

TEST(KeyNames, LookupAndUnknownCodes) {
  KeyNameTable t;
  t.FromJson(Json::parse(R"({"MouseFunctionText": {
      "12": ["DPI-", "mkey_itm_12_DpiDown", "DPI Down", "DPI -"],
      " 7abc": ["a", "b", "c", "d"],
      "short": ["only", "two"]}})"));
  // Entry arrays are read by position: index 1 is the item name and index 3 the display name, so
  // code 12 shows "DPI -" rather than "DPI-" or "DPI Down".
  EXPECT_EQ(t.DisplayName(12), "DPI -");
  EXPECT_EQ(t.ItemName(12), "mkey_itm_12_DpiDown");
  EXPECT_EQ(t.DisplayName(7), "d");            // the C library's reading of " 7abc"
  EXPECT_EQ(t.DisplayName(0), "Unknown Key");  // "short": no display name
  // The key "short" reads as code 0, and its two-element array still supplies index 1.
  EXPECT_EQ(t.ItemName(0), "two");
  EXPECT_EQ(t.DisplayName(13), "Unknown Key");
  // A non-string text and a missing "MouseFunctionText" member both throw, while Load on a missing
  // file reports false instead.
  EXPECT_THROW(t.FromJson(Json::parse(R"({"MouseFunctionText": {"1": [1, 2]}})")), Json::exception);
  EXPECT_THROW(t.FromJson(Json::parse(R"({"Other": {}})")), Json::exception);
  EXPECT_FALSE(t.Load("/nonexistent/LanguageText.json"));
}

// The shipped table must agree with the code rules: every list item's name
// carries its own code the way its list is read, and names exist in both
// languages.
TEST(KeyNames, ShippedTableMatchesTheCodeRules) {
  KeyNameTable t;
  ASSERT_TRUE(t.Load(std::string(PELMORA_SOURCE_DIR) + "/res/DodazAzev/Language/LanguageText.json"));
  // Maps each plain list back to the category whose item-name rule applies; the return after the
  // switch covers a value outside the six lists.
  const auto categoryOf = [](KeyList l) {
    switch (l) {
      case KeyList::Mouse:
        return Category::Mouse;
      case KeyList::DPI:
        return Category::DPI;
      case KeyList::ShortCut:
        return Category::ShortCut;
      case KeyList::Led:
        return Category::Led;
      case KeyList::Mode:
        return Category::Mode;
      case KeyList::Media:
        return Category::Media;
    }
    return Category::Mouse;
  };
  int plain = 0;
  // Every listed code needs texts at indexes 0 and 2 and a display name. A code with a plain list
  // must also be read back from its own item name under that list's category.
  for (int code : t.Codes()) {
    EXPECT_FALSE(t.Text(code, 0).empty()) << code;
    EXPECT_FALSE(t.Text(code, 2).empty()) << code;
    EXPECT_NE(t.DisplayName(code), "Unknown Key") << code;
    auto list = ListForCode(code);
    if (!list) continue;
    ++plain;
    EXPECT_EQ(CodeFromItemName(categoryOf(*list), t.ItemName(code)), code) << t.ItemName(code);
  }
  // These codes must be present whatever else the table lists.
  for (int code : {0, 1, 6, 7, 11, 12, 16, 21, 23, 29, 39, 40, 47, 60}) EXPECT_TRUE(t.Has(code)) << code;
  // The floor of 40 keeps the round-trip check from passing on a table with few plain codes.
  EXPECT_GE(plain, 40);
}

// The functions the code names carry are the ones the shipped table gives
// those numbers.
TEST(KeyNames, NamedCodesAreTheShippedTablesFunctions) {
  KeyNameTable t;
  ASSERT_TRUE(t.Load(std::string(PELMORA_SOURCE_DIR) + "/res/DodazAzev/Language/LanguageText.json"));
  struct Case {
    int code;
    const char* item;
  };
  const Case cases[] = {
      {code::kDisable, "Disable"},         {code::kLeftClick, "LeftClick"},
      {code::kRightClick, "RightClick"},   {code::kMiddleClick, "MiddleClick"},
      {code::kBack, "Back"},               {code::kForward, "Forward"},
      {code::kDpiLoop, "DpiLoop"},         {code::kDoubleClick, "DoubleClick"},
      {code::kFire, "Fire"},               {code::kWheelUp, "WheelUp"},
      {code::kWheelDown, "WheelDown"},     {code::kDpiUp, "DpiUp"},
      {code::kDpiDown, "DpiDown"},         {code::kWheelLeft, "WheelLeft"},
      {code::kWheelRight, "WheelRight"},   {code::kTripleClick, "TripleClick"},
      {code::kLedOnOff, "LedOnOff"},       {code::kLedMode, "LedMode"},
      {code::kProfileLoop, "ProfileLoop"}, {code::kProfileUp, "ProfileUp"},
      {code::kProfileDown, "ProfileDown"}, {code::kRateLoop, "RateLoop"},
      {code::kWebHome, "WebHome"},         {code::kPlayer, "Player"},
      {code::kMail, "Mail"},               {code::kVolumeUp, "VolumeUp"},
      {code::kVolumeDown, "VolumeDown"},   {code::kPrevTrack, "PrevTrack"},
      {code::kNextTrack, "NextTrack"},     {code::kMute, "Mute"},
      {code::kPlayPause, "PlayPause"},     {code::kCalculator, "Calculator"},
      {code::kStop, "Stop"},               {code::kCopy, "Copy"},
      {code::kSelectAll, "SelectAll"},     {code::kShowDesktop, "ShowDesktop"},
  };
  for (const Case& c : cases) {
    const std::string name = t.ItemName(c.code);
    const std::string tail = std::string("_") + c.item;
    // The size check comes first, so name.size() - tail.size() cannot wrap and make compare throw;
    // it also refuses a name that is only the tail.
    EXPECT_TRUE(name.size() > tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0)
        << c.code << " is " << name << ", not " << c.item;
  }
  // Nothing the table lists lies beyond the last shortcut item below the macro codes.
  for (int c : t.Codes()) {
    // Codes at or above kCodeMacro are skipped, so only the plain codes are bounded by
    // kShowDesktop.
    if (c < kCodeMacro) {
      EXPECT_LE(c, code::kShowDesktop) << c;
    }
  }
}

}  // namespace
}  // namespace pelmora::profile
