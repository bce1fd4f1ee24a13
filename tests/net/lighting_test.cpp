// Lighting values from the gateway: what reaches the device and what is
// refused, and the description answered to a phone.

#include "net/lighting.h"

#include <gtest/gtest.h>

#include "log_capture.h"
#include "recording_host.h"

using namespace io::src;
using Json = nlohmann::json;

namespace {

// Apply works on a copy of host.lighting, so host.lighting keeps the state from before every case.
// refused receives ApplyLightingData's count of refused values when a pointer is given.
struct LightingFixture : ::testing::Test {
  pelmora::testing::RecordingHost host;
  LightingState Apply(const Json& data, int* refused = nullptr) {
    LightingState s = host.lighting;
    const int r = ApplyLightingData(data, host.modes, s);
    if (refused) *refused = r;
    return s;
  }
};

}  // namespace

TEST_F(LightingFixture, ValidValuesAreApplied) {
  int refused = -1;
  const LightingState s = Apply(Json::parse(R"({"light_color":[1,2,3,4,5,6,16777215],
      "light_color_en":[0,1,true,false,1,0,1],"light_brightness":7,"light_speed":6,"light_direction":3,
      "light_symmetry":1,"light_mode_id":"led_mode_3"})"),
                                &refused);
  EXPECT_EQ(refused, 0);
  EXPECT_EQ(s.mode, 3);
  // Only the low 24 bits come from the request; the top byte is the 0xFF alpha already in the
  // state.
  EXPECT_EQ(s.colors[0] & 0xFFFFFF, 1u);
  EXPECT_EQ(s.colors[0] >> 24, 0xFFu);  // the UI's alpha stays
  EXPECT_EQ(s.colors[6] & 0xFFFFFF, 0xFFFFFFu);
  // Both 0/1 and booleans are accepted, giving false, true, true, false, true, false, true.
  EXPECT_EQ(s.colorEnabled, (std::array<bool, 7>{false, true, true, false, true, false, true}));
  EXPECT_EQ(s.brightness, 7);
  EXPECT_EQ(s.speed, 6);
  EXPECT_EQ(s.direction, 3);
  EXPECT_TRUE(s.symmetry);
}

TEST_F(LightingFixture, OutOfRangeAndWrongTypesNeverReachTheState) {
  pelmora::testing::LogCapture log;
  struct Case {
    const char* data;
    std::function<void(const LightingState&)> check;
    int refused;
  };
  const LightingState before = host.lighting;
  const Case cases[] = {
      {R"({"light_color":[4294967295, -1, "red", 1.5, null, 305419896, 7, 8, 9]})",
       [&](const LightingState& s) {
         EXPECT_EQ(s.colors[0], 0xFFFFFFFFu);  // cut to 24 bits
         // The four refusals in this case are -1, "red", 1.5 and null, and each leaves its slot's
         // old color. 305419896 is 0x12345678, so slot 5 gets 0x345678. Entries after the seventh
         // are dropped without being counted as refused.
         EXPECT_EQ(s.colors[1], before.colors[1]);
         EXPECT_EQ(s.colors[4], before.colors[4]);
         EXPECT_EQ(s.colors[5] & 0xFFFFFF, 0x345678u);
         EXPECT_EQ(s.colors[6] & 0xFFFFFF, 7u);  // the eighth and ninth are ignored
       },
       4},
      {R"({"light_color_en":[1,1,1,1,1,1,1,1,1,1]})",
       [](const LightingState& s) {
         // Ten flags are sent; the extra three are dropped without a refusal.
         EXPECT_EQ(s.colorEnabled, (std::array<bool, 7>{1, 1, 1, 1, 1, 1, 1}));
       },
       0},
      {R"({"light_brightness":0,"light_speed":99,"light_direction":-4})",
       [](const LightingState& s) {
         // Out-of-range numbers are clamped, not refused: brightness 0 becomes 1, speed 99 becomes
         // 6 and direction -4 becomes 0. The final log check shows the clamp is logged.
         EXPECT_EQ(s.brightness, 1);
         EXPECT_EQ(s.speed, 6);
         EXPECT_EQ(s.direction, 0);
       },
       0},
      {R"({"light_mode_id":"led_mode_5","light_brightness":7})",  // mode 5 tops out at 4
       [](const LightingState& s) {
         // The brightness limit is that of the mode named in the same request, so 7 is cut to 4.
         EXPECT_EQ(s.mode, 5);
         EXPECT_EQ(s.brightness, 4);
       },
       0},
      {R"({"light_mode_id":"Rainbow","light_speed":4})",
       [&](const LightingState& s) {
         // An unknown mode id costs one refusal but does not stop the other keys from applying.
         EXPECT_EQ(s.mode, before.mode);
         EXPECT_EQ(s.speed, 4);  // the other values still count
       },
       1},
      {R"({"light_mode_id":"","light_brightness":"7","light_speed":2.5,"light_symmetry":"yes",
           "light_color":{"0":1},"light_color_en":7,"light_direction":[1]})",
       [&](const LightingState& s) { EXPECT_EQ(s, before); }, 7},
      {R"([1,2,3])", [&](const LightingState& s) { EXPECT_EQ(s, before); }, 1},
  };
  // In the second-to-last case every one of the seven keys has the wrong JSON type, so all seven
  // are refused and the state stays equal to before. A top-level array counts as a single refusal.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.data);
    int refused = -1;
    k.check(Apply(Json::parse(k.data), &refused));
    EXPECT_EQ(refused, k.refused);
  }
  EXPECT_TRUE(log.Contains("light value <light_brightness> refused"));
  EXPECT_TRUE(log.Contains("light value <light_speed> 99 kept in range as 6"));
}

TEST_F(LightingFixture, DescriptionCoversEveryModeButThirteen) {
  // led_detail is indexed by mode number, with 14 entries; entry 13 is null. The mode 3 values and
  // the mode 12 flag come from host.modes.
  const Json d = LightingDescription(host.lighting, host.modes);
  EXPECT_EQ(d["led"]["led_select_id"], "led_mode_1");
  const Json& detail = d["led"]["led_detail"];
  ASSERT_EQ(detail.size(), 14u);
  EXPECT_TRUE(detail[13].is_null());
  const Json& m3 = detail[3];
  EXPECT_EQ(m3["led_mode_id"], "led_mode_3");
  EXPECT_EQ(m3["led_speed"], 2);
  EXPECT_EQ(m3["led_brightness"], 3);
  EXPECT_EQ(m3["led_color"][0], 0xFF0000);
  EXPECT_EQ(m3["led_color_en"], Json::parse("[true,true,true,false,false,false,false]"));
  EXPECT_EQ(m3["led_direction_en"], Json::parse("[true,true,false,false]"));
  EXPECT_EQ(m3["led_direction_mode_en"], true);
  EXPECT_EQ(detail[4]["led_direction_mode_en"], false);
  EXPECT_EQ(detail[12]["led_mode_en"], false);
  // led_color_mode_en is a list of numbers, while led_color_en is a list of booleans.
  EXPECT_EQ(detail[0]["led_color_mode_en"], Json::parse("[1,1,1,1,0,0,0]"));
}
