// The main window's service link against a real WebSocket gateway and an
// emulated mouse: the device state it announces, a phone's lighting reaching
// the mouse's memory and the stored profile, the lighting broadcast, and the
// final state sent while the window closes.

#include "app/app_messages.h"
#include "app/mouse_ui.h"
#include "app/setting_wnd.h"
#include "app_fixture.h"
#include "gateway_process.h"
#include "platform/atomic_file.h"
#include "profile/mouse_config.h"
#include "ui/list.h"

namespace pelmora::testing {
namespace {

using Json = nlohmann::json;
constexpr auto kWait = std::chrono::seconds(5);
constexpr const char* kFolder = "./res/DodazAzev/MouseA";  // gm1's model folder

class LinkWndTest : public MainWndTest {
 protected:
  void SetUp() override {
    MainWndTest::SetUp();
    gateway_ = std::make_unique<GatewayProcess>(GatewayProcess::FreePort());
    ASSERT_TRUE(gateway_->ok()) << gateway_->error();
    Set("Link", "ssGateUrl", "ws://127.0.0.1:" + std::to_string(gateway_->port()));
    Set("Device", "OKA_GM1En", "1");
    link_ = true;
  }
  void TearDown() override {
    MainWndTest::TearDown();
    gateway_.reset();
  }

  // Starts the window with one gm1 and waits until the link registered.
  void StartRegistered() {
    Start({"gm1"});
    ASSERT_TRUE(WaitMessage("ss_reg_server")) << "the program did not register";
  }

  static bool IsMessage(const Json& e, const std::string& cmd) {
    return e["ev"] == "message" && e.contains("json") && e["json"].is_object() &&
           e["json"].value("cmd", "") == cmd;
  }
  // The first message `cmd` after event `from` that `accept` takes. The UI
  // thread keeps running meanwhile, so posted messages are handled.
  std::optional<Json> WaitMessage(const std::string& cmd, size_t from = 0,
                                  const std::function<bool(const Json&)>& accept = {}) {
    const auto pred = [&](const Json& e) { return IsMessage(e, cmd) && (!accept || accept(e["json"])); };
    const auto end = std::chrono::steady_clock::now() + kWait;
    while (std::chrono::steady_clock::now() < end) {
      Pump(5);
      if (auto e = gateway_->WaitFor(pred, std::chrono::milliseconds(20), from)) return (*e)["json"];
    }
    return std::nullopt;
  }
  static std::function<bool(const Json&)> State(int state, const std::string& openId = "") {
    return [=](const Json& m) { return m["data"]["state"] == state && m["data"]["openId"] == openId; };
  }

  std::unique_ptr<GatewayProcess> gateway_;
};

TEST_F(LinkWndTest, DeviceStateFollowsTheEmulatedMouse) {
  StartRegistered();
  auto present = WaitMessage("cs_msg_state", 0, State(1));
  ASSERT_TRUE(present) << "no state 1 after start";
  EXPECT_EQ((*present)["type"], 4);
  EXPECT_EQ((*present)["data"]["device_name"], "Pelmora GM1");
  EXPECT_EQ((*present)["data"]["device_vid"], 0x30FA);
  EXPECT_EQ((*present)["data"]["device_pid"], 0x1441);
  // Registered first; no state before it, and none that says "no device".
  const auto said = gateway_->Events(
      [](const Json& e) { return IsMessage(e, "ss_reg_server") || IsMessage(e, "cs_msg_state"); });
  ASSERT_GE(said.size(), 2u);
  EXPECT_EQ(said[0]["json"]["cmd"], "ss_reg_server");
  EXPECT_EQ(said[1]["json"]["data"]["state"], 1);

  const size_t before = gateway_->Mark();
  ASSERT_TRUE(bus_->Unplug(mice_[0]));
  Settle();
  auto gone = WaitMessage("cs_msg_state", before, State(0));
  ASSERT_TRUE(gone) << "no state 0 after the last mouse left";
  EXPECT_EQ((*gone)["data"]["device_name"], "Pelmora GM1");
  // Whatever else was said meanwhile, the last word is: no device.
  Pump(50);
  const auto states = gateway_->Events([](const Json& e) { return IsMessage(e, "cs_msg_state"); }, before);
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(states.back()["json"]["data"]["state"], 0);
}

TEST_F(LinkWndTest, GatewayStartedAfterTheWindowLearnsTheState) {
  const int port = gateway_->port();
  gateway_.reset();
  Start({"gm1"});
  gateway_ = std::make_unique<GatewayProcess>(port);
  ASSERT_TRUE(gateway_->ok()) << gateway_->error();
  // The UI thread is idle meanwhile: only the link itself can tell it.
  auto state = gateway_->WaitFor([](const Json& e) { return IsMessage(e, "cs_msg_state"); }, kWait);
  ASSERT_TRUE(state) << "the link opened without telling the state";
  EXPECT_EQ((*state)["json"]["data"]["state"], 1);
  EXPECT_EQ((*state)["json"]["data"]["device_name"], "Pelmora GM1");
}

TEST_F(LinkWndTest, PhoneLightingReachesTheMouseAndTheProfileAndIsBroadcastAgain) {
  StartRegistered();
  profile::MouseConfig before;
  before.soundWaveOffered = true;
  ASSERT_EQ(before.Load(kFolder), profile::LoadResult::Loaded);
  size_t from = gateway_->Mark();
  gateway_->Command({{"op", "send"},
                     {"json",
                      {{"type", 1},
                       {"cmd", "cs_msg_Mlight"},
                       {"msgId", 31},
                       {"clientId", 9},
                       {"data",
                        {{"light_mode_id", "led_mode_spectrum"},
                         {"light_color", {0x00FF00}},
                         {"light_color_en", {1, 0, 1, 0, 0, 0, 1}},
                         {"light_brightness", 6},
                         {"light_speed", 4},
                         {"light_direction", 2},
                         {"light_symmetry", true}}}}}});
  auto reply = gateway_->WaitFor(
      [](const Json& e) { return e["ev"] == "message" && e["json"].value("msgId", 0) == 31; }, kWait, from);
  ASSERT_TRUE(reply) << "no answer to the phone";
  EXPECT_EQ((*reply)["json"]["state"], 200);

  // The profile file holds the new lighting; the rest of it is as it was.
  profile::MouseConfig stored;
  stored.soundWaveOffered = true;
  ASSERT_EQ(stored.Load(kFolder), profile::LoadResult::Loaded);
  EXPECT_EQ(stored.curselmode, 2);
  EXPECT_EQ(stored.brightnessvalue, 6);
  EXPECT_EQ(stored.frequencyvalue, 4);
  EXPECT_EQ(stored.directionsel, 2);
  EXPECT_TRUE(stored.issysmetry);
  EXPECT_EQ(stored.ledColors[0].colour, 0xFF00FF00u);
  EXPECT_EQ(stored.ledColors[1].colour, before.ledColors[1].colour);  // not sent: unchanged
  EXPECT_EQ(stored.ledColors[1].enabled, 0);
  EXPECT_EQ(stored.dpiLevels, before.dpiLevels);
  EXPECT_EQ(stored.curSoundMode, before.curSoundMode);

  // The mouse's active memory holds it too (the quick write ends with a save).
  const auto memory = mice_[0]->Memory();
  EXPECT_EQ(memory[28] & 0x77, (2 << 4) | (4 - 1));  // mode 2, speed code 3
  EXPECT_EQ(memory[29], 0x80 | 0b1000101);           // colours 0, 2 and 6 on
  EXPECT_EQ(memory[32] >> 4, 15);                    // colour 0 = 00FF00: inverted nibbles 15, 0, 15
  EXPECT_EQ(memory[33] >> 4, 0);
  EXPECT_EQ(memory[34] >> 4, 15);
  EXPECT_EQ((memory[58] >> 4) & 3, 2);  // direction
  EXPECT_EQ((memory[58] >> 6) & 1, 1);  // symmetry
  EXPECT_EQ((memory[63] >> 4) & 7, 7 - 6);
  EXPECT_EQ(mice_[0]->violations().Total(), 0);

  // The open mouse page shows it, as stored, and calls none of it an edit.
  const profile::MousePage& page = wnd_->MousePage()->page();
  const auto end = std::chrono::steady_clock::now() + kWait;
  while (page.config().brightnessvalue != 6 && std::chrono::steady_clock::now() < end) Pump(10);
  EXPECT_EQ(page.config().curselmode, 2);
  EXPECT_EQ(page.config().brightnessvalue, 6);
  EXPECT_EQ(page.config().ledColors[0].colour, 0xFF00FF00u);
  EXPECT_EQ(wnd_->FindControl("btn_MouseLed_ColVal0")->GetBkColor(), QColor::fromRgba(0xFF00FF00u));
  EXPECT_EQ(wnd_->FindControl("label_MouseLed_BrightValText")->GetText(), "6");
  EXPECT_EQ(wnd_->FindControl("slider_MouseLed_SpeedVal")->GetValue(), 4);
  EXPECT_TRUE(wnd_->FindControl("opt_MouseLed_TwowayVal")->IsSelected());
  EXPECT_TRUE(wnd_->FindControl("Chk_MouseLed_SymnetryVal")->IsSelected());
  EXPECT_FALSE(wnd_->FindControl("chk_MouseLed_ColEn1")->IsSelected());
  EXPECT_FALSE(wnd_->FindControl("btn_MouseLed_ColVal1")->IsEnabled());
  EXPECT_FALSE(page.dirty());

  auto broadcast = WaitMessage("light_broadcast", from);
  ASSERT_TRUE(broadcast);
  EXPECT_EQ((*broadcast)["data"]["light_mode_id"], "led_mode_spectrum");

  // 2068 (after an apply) broadcasts what the profile now holds.
  from = gateway_->Mark();
  wnd_->PostMessage(ui::Message{app::kMsgLightBroadcast, 0, 0, {}});
  broadcast = WaitMessage("light_broadcast", from);
  ASSERT_TRUE(broadcast) << "2068 broadcast nothing";
  const Json& data = (*broadcast)["data"];
  EXPECT_EQ(data["light_mode_id"], "led_mode_spectrum");
  EXPECT_EQ(data["light_brightness"], 6);
  EXPECT_EQ(data["light_speed"], 4);
  EXPECT_EQ(data["light_direction"], 2);
  EXPECT_EQ(data["light_symmetry"], true);
  EXPECT_EQ(data["light_color"][0], 0x00FF00);
  EXPECT_EQ(data["light_color_en"], Json({true, false, true, false, false, false, true}));
  EXPECT_FALSE(data.value("hostname", "").empty());
}

TEST_F(LinkWndTest, DamagedProfileIsLeftAsItWas) {
  StartRegistered();
  const std::string path = profile::MouseConfig::ProfilePath(kFolder);
  const std::string damaged = "{\"mouseconfig\": {\"mousekey\": ";
  ASSERT_TRUE(platform::WriteFileAtomic(path, damaged));
  const size_t from = gateway_->Mark();
  gateway_->Command({{"op", "send"},
                     {"json",
                      {{"type", 1},
                       {"cmd", "cs_msg_Mlight"},
                       {"msgId", 32},
                       {"clientId", 9},
                       {"data", {{"light_brightness", 2}}}}}});
  ASSERT_TRUE(gateway_->WaitFor(
      [](const Json& e) { return e["ev"] == "message" && e["json"].value("msgId", 0) == 32; }, kWait, from));
  std::string text;
  ASSERT_TRUE(platform::ReadFile(path, text));
  EXPECT_EQ(text, damaged);
  EXPECT_EQ(mice_[0]->Memory()[29], 0) << "nothing read, nothing written to the mouse";
}

TEST_F(LinkWndTest, PhoneDeletedAndWindowClosedSendStateZero) {
  StartRegistered();
  ASSERT_TRUE(WaitMessage("cs_msg_state", 0, State(1)));

  size_t from = gateway_->Mark();
  wnd_->PostMessage(ui::Message{app::kMsgPhoneDeleted, 0, 0, std::string("phone-42")});
  auto deleted = WaitMessage("cs_msg_state", from, State(0, "phone-42"));
  ASSERT_TRUE(deleted) << "2067 sent no state";
  EXPECT_EQ((*deleted)["data"]["device_name"], "Pelmora GM1");

  // The final state is on the wire before the window is gone and the
  // connection closes.
  from = gateway_->Mark();
  wnd_->Close(0);
  delete wnd_;
  wnd_ = nullptr;
  ASSERT_TRUE(gateway_->WaitFor([](const Json& e) { return e["ev"] == "close"; }, kWait, from))
      << "the link did not close";
  const auto events = gateway_->Events([](const Json&) { return true; }, from);
  int finalAt = -1, closeAt = -1;
  for (size_t i = 0; i < events.size(); ++i) {
    if (IsMessage(events[i], "cs_msg_state") && State(0)(events[i]["json"])) finalAt = static_cast<int>(i);
    if (events[i]["ev"] == "close" && closeAt < 0) closeAt = static_cast<int>(i);
  }
  ASSERT_GE(finalAt, 0) << "no final state";
  EXPECT_LT(finalAt, closeAt);
}

// The settings window's phone page while the link runs: a phone that
// announces itself shows up at once (2069), and removing its row rewrites
// the file and tells the gateway (2067).
TEST_F(LinkWndTest, PhonePageFollowsTheLinkAndRemovingARowTellsTheGateway) {
  StartRegistered();
  bool ran = false;
  WhenShown([&] { return wnd_->SettingsWindow(); }, [&](ui::Window& w) {
    w.FindControl("opt_phone")->Click();
    auto* list = w.Find<ui::List>("RecordDpiList");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetCount(), 0);
    size_t from = gateway_->Mark();
    gateway_->Command({{"op", "send"},
                       {"json",
                        {{"type", 1},
                         {"cmd", "cs_msg_Mdevice"},
                         {"msgId", 41},
                         {"clientId", 9},
                         {"data", {{"openId", "phone-7"}, {"phoneInfo", "Ann's phone"}}}}}});
    ASSERT_TRUE(gateway_->WaitFor(
        [](const Json& e) { return e["ev"] == "message" && e["json"].value("msgId", 0) == 41; }, kWait, from));
    const auto end = std::chrono::steady_clock::now() + kWait;
    while (list->GetCount() == 0 && std::chrono::steady_clock::now() < end) Pump(5);
    ASSERT_EQ(list->GetCount(), 1) << "the list was not refilled";

    from = gateway_->Mark();
    for (auto* c : list->GetItemAt(0)->findChildren<ui::Control*>())
      if (c->GetName() == "DeleteButton") c->Click();
    EXPECT_TRUE(WaitMessage("cs_msg_state", from, State(0, "phone-7"))) << "2067 told the gateway nothing";
    std::string text;
    ASSERT_TRUE(platform::ReadFile(std::string(kFolder) + "/phoneInfo.json", text));
    EXPECT_EQ(text, "[]");
    ran = true;
    w.FindControl("btn_close")->Click();
  });
  wnd_->FindControl("btn_set")->Click();
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace pelmora::testing
