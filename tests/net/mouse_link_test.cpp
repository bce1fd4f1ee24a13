// A phone's lighting change travelling all the way: gateway, link, value
// checks, a host whose quick write sends the command set's lighting reports,
// and the emulated mouse receiving them.

#include "device/commands.h"
#include "link_fixture.h"
#include "sim/sim_bus.h"

using pelmora::testing::LinkFixture;
using Json = nlohmann::json;
namespace device = pelmora::device;

namespace {

// The lighting reports for a state: the mode with the colour-enable mask,
// then each colour as inverted 4-bit components.
std::vector<device::Report> LightingReports(const io::src::LightingState& s) {
  // Bit i of the mask is set when colour i is enabled, so colorEnabled {true, false, true} with
  // the rest off gives 0b101 = 5.
  int mask = 0;
  for (int i = 0; i < io::src::kLightingColours; ++i)
    if (s.colorEnabled[i]) mask |= 1 << i;
  std::vector<device::Report> out;
  out.push_back(device::LedModeReport({.p1 = mask,
                                       .effect = s.mode,
                                       .speed = s.speed,
                                       .direction = s.direction,
                                       .p8 = 7,
                                       .brightness = s.brightness,
                                       .p11 = 0x3FF,
                                       .symmetry = s.symmetry ? 1 : 0}));
  // Colours are 0xAARRGGBB and the alpha byte is ignored. R, G and B are each inverted and divided
  // by 16, so 0xFF00FF00 gives (255-0)/16 = 15, (255-255)/16 = 0 and 15.
  for (int i = 0; i < io::src::kLightingColours; ++i) {
    const uint32_t c = s.colors[i];
    out.push_back(device::LedColorReport(i, (255 - ((c >> 16) & 0xFF)) / 16, (255 - ((c >> 8) & 0xFF)) / 16,
                                         (255 - (c & 0xFF)) / 16));
  }
  return out;
}

// Writes the name, then each byte from index 2 onward as two hex digits, in the form compared with
// the mouse's emitted lines. b holds a space, two digits and the terminator.
std::string Line(const char* name, const device::Report& r) {
  std::string out = name;
  char b[4];
  for (size_t i = 2; i < r.size(); ++i) {
    std::snprintf(b, sizeof b, " %02X", r[i]);
    out += b;
  }
  return out;
}

class MouseLinkTest : public LinkFixture {
 protected:
  void SetUp() override {
    LinkFixture::SetUp();
    // An older-family model: its firmware reports every lighting command it takes.
    mouse = bus.Plug("gm3");
    ASSERT_TRUE(mouse);
    // Picks the mouse's collection on the configuration usage page and opens it for writing. If
    // none matches, handle stays empty and the assertion below stops the setup.
    for (const auto& c : bus.Enumerate())
      if (c.path == bus.PathOf(mouse) && c.usagePage == pelmora::hid::kUsagePageConfig)
        handle = bus.Open(c, pelmora::hid::Access::Write).handle;
    ASSERT_TRUE(handle);
    device::SetCurrentHandle(handle);
    host.quickWriter = [](const io::src::LightingState& s) {
      bool ok = true;
      // Send runs before && ok, so a failed report doesn't skip the ones after it. The write fails
      // if any single report failed.
      for (const auto& r : LightingReports(s)) ok = device::Send(device::CurrentHandle(), r) && ok;
      return ok;
    };
  }
  // The process-wide handle is cleared only after the fixture's own teardown, so anything sent
  // while the link shuts down still finds it set.
  void TearDown() override {
    LinkFixture::TearDown();
    device::SetCurrentHandle(nullptr);
  }

  pelmora::sim::SimBus bus;
  std::shared_ptr<pelmora::sim::EmulatedMouse> mouse;
  pelmora::hid::HandlePtr handle;
};

}  // namespace

TEST_F(MouseLinkTest, PhoneLightingReachesTheEmulatedMouseCheckedAndIsBroadcast) {
  StartAndRegister();
  const size_t from = gateway->Mark();
  auto r = Ask("cs_msg_Mlight",
               {{"light_color", {0x00FF00, "blue", -5}},
                {"light_color_en", {1, 0, 1}},
                {"light_brightness", 99},
                {"light_speed", 0},
                {"light_direction", 1},
                {"light_symmetry", true},
                {"light_mode_id", "led_mode_2"}},
               51);
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)["state"], 200);

  // Starts from a freshly built host's lighting, which is the state the fixture's host held before
  // the request. The requested speed of 0 is expected to come out as 1.
  io::src::LightingState expected = pelmora::testing::RecordingHost().lighting;
  expected.colors[0] = 0xFF00FF00;  // refused colours keep their old values
  expected.colorEnabled[0] = true;
  expected.colorEnabled[1] = false;
  expected.colorEnabled[2] = true;
  expected.brightness = 7;  // kept in range
  expected.speed = 1;
  expected.direction = 1;
  expected.symmetry = true;
  expected.mode = 2;

  std::vector<std::string> want;
  const auto reports = LightingReports(expected);
  want.push_back(Line("ledmode", reports[0]));
  for (size_t i = 1; i < reports.size(); ++i) want.push_back(Line("ledcolor", reports[i]));
  // Checked as soon as the answer arrives, so the reports must reach the mouse before the link
  // replies.
  EXPECT_EQ(mouse->Emitted(), want);

  auto b = WaitMessage("light_broadcast", from);
  ASSERT_TRUE(b);
  EXPECT_EQ((*b)["data"]["light_brightness"], 7);
  EXPECT_EQ((*b)["data"]["light_mode_id"], "led_mode_2");
}
