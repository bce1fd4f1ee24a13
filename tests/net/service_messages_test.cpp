// The service's own messages through a real gateway: lighting read and set
// by a phone, lighting broadcasts, the phone list and the device state.

#include <sys/stat.h>

#include <fstream>

#include "link_fixture.h"
#include "net/wx_server.h"
#include "platform/atomic_file.h"

using pelmora::testing::LinkFixture;
using Json = nlohmann::json;
using namespace std::chrono_literals;

TEST_F(LinkFixture, MlightIsInitDescribesTheLightingAndChangesNothing) {
  StartAndRegister();
  const auto before = host.Lighting();
  // The clientId is wider than 32 bits and must come back unchanged. A request with only isInit
  // describes the lighting and sets nothing.
  auto r = Ask("cs_msg_Mlight", {{"isInit", true}}, 21, 1234567890123ull);
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)["state"], 200);
  EXPECT_EQ((*r)["clientId"], 1234567890123ull);
  // The selected id reflects the host's starting mode 1.
  EXPECT_EQ((*r)["data"]["led"]["led_select_id"], "led_mode_1");
  EXPECT_EQ((*r)["data"]["led"]["led_detail"].size(), 14u);
  EXPECT_EQ(host.WriteCount(), 0u);
  EXPECT_EQ(host.Lighting(), before);
}

TEST_F(LinkFixture, MlightSetWritesValidatedValuesAnswersEmptyAndBroadcasts) {
  StartAndRegister();
  const size_t from = gateway->Mark();
  // Nine colours are sent and only the first seven are kept, so colors[6] gets 5. The top byte of
  // 0xFF445566 is dropped, brightness 40 is clamped to 7 and symmetry 1 counts as true.
  auto r = Ask("cs_msg_Mlight",
               {{"isInit", false},
                {"light_color", {0x112233, 0xFF445566ll, 1, 2, 3, 4, 5, 6, 7}},
                {"light_brightness", 40},
                {"light_speed", 3},
                {"light_direction", 2},
                {"light_symmetry", 1},
                {"light_mode_id", "led_mode_4"}},
               22);
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)["state"], 200);
  // A set answers with an empty data object. The new state is written once, stored in the host and
  // followed by exactly one refresh.
  EXPECT_EQ((*r)["data"], Json::object());
  ASSERT_EQ(host.WriteCount(), 1u);
  const io::src::LightingState w = host.Write(0);
  EXPECT_EQ(w.mode, 4);
  EXPECT_EQ(w.colors[0] & 0xFFFFFF, 0x112233u);
  EXPECT_EQ(w.colors[1] & 0xFFFFFF, 0x445566u);
  EXPECT_EQ(w.colors[6] & 0xFFFFFF, 5u);
  EXPECT_EQ(w.brightness, 7);
  EXPECT_EQ(w.speed, 3);
  EXPECT_EQ(w.direction, 2);
  EXPECT_TRUE(w.symmetry);
  EXPECT_EQ(host.Lighting(), w);  // stored in the model too
  EXPECT_EQ(host.Refreshes(), 1);

  auto b = WaitMessage("light_broadcast", from);
  ASSERT_TRUE(b);
  // The broadcast is type 4 and carries no msgId, unlike an answer. Its colours go out as 24-bit
  // values.
  EXPECT_EQ((*b)["type"], 4);
  EXPECT_FALSE(b->contains("msgId"));
  const Json& d = (*b)["data"];
  EXPECT_EQ(d["hostname"], io::src::HostName());
  EXPECT_EQ(d["light_mode_id"], "led_mode_4");
  EXPECT_EQ(d["light_brightness"], 7);
  EXPECT_EQ(d["light_color"].size(), 7u);
  EXPECT_EQ(d["light_color"][1], 0x445566);

  // An unknown mode name keeps the mode but the rest is still written.
  const size_t from2 = gateway->Mark();
  // With isInit absent the request still sets. The unknown mode name leaves mode 4 in place while
  // the new speed is written.
  r = Ask("cs_msg_Mlight", {{"light_mode_id", "Rainbow"}, {"light_speed", 5}}, 23);
  ASSERT_TRUE(r);
  ASSERT_EQ(host.WriteCount(), 2u);
  EXPECT_EQ(host.Write(1).mode, 4);
  EXPECT_EQ(host.Write(1).speed, 5);
  b = WaitMessage("light_broadcast", from2);
  ASSERT_TRUE(b);
  EXPECT_EQ((*b)["data"]["light_mode_id"], "led_mode_4");
}

TEST_F(LinkFixture, ApplyFromTheMainWindowBroadcastsTheCurrentLighting) {
  StartAndRegister();
  const size_t from = gateway->Mark();
  // An empty JSON argument writes the host's current lighting once and broadcasts it: mode 1,
  // speed 2, and 0xFFFF0000 sent as 0xFF0000.
  server().SetLighting(Json());
  auto b = WaitMessage("light_broadcast", from);
  ASSERT_TRUE(b);
  EXPECT_EQ((*b)["data"]["light_mode_id"], "led_mode_1");
  EXPECT_EQ((*b)["data"]["light_color"][0], 0xFF0000);
  EXPECT_EQ((*b)["data"]["light_speed"], 2);
  EXPECT_EQ(host.WriteCount(), 1u);
}

TEST_F(LinkFixture, MdeviceStoresANewPhoneOnceAndNamesTheMouse) {
  StartAndRegister();
  // The phone list lives in a folder named after the selected device's last field, M1, below the
  // fixture's root.
  const std::string path = root / "res/DodazAzev/M1/phoneInfo.json";
  const Json phone = {{"openId", "o-1"}, {"phoneInfo", "Pixel 8"}, {"extra", 1}};
  auto r = Ask("cs_msg_Mdevice", phone, 31);
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)["data"]["device"], Json({{"device_name", "Test Mouse"},
                                          {"device_pid", 0x1007},
                                          {"device_vid", 0x258A},
                                          {"device_connect", true}}));
  std::string text;
  ASSERT_TRUE(pelmora::platform::ReadFile(path, text));
  // The whole phone object is stored, extra key included, as a one-element array.
  EXPECT_EQ(Json::parse(text), Json::array({phone}));
  struct stat first {};
  ASSERT_EQ(::stat(path.c_str(), &first), 0);

  // Known phone: answered the same, the file is not written again.
  r = Ask("cs_msg_Mdevice", phone, 32);
  ASSERT_TRUE(r);
  EXPECT_TRUE((*r)["data"].contains("device"));
  struct stat second {};
  ASSERT_EQ(::stat(path.c_str(), &second), 0);
  // The same inode number shows that the second request did not replace the file.
  EXPECT_EQ(first.st_ino, second.st_ino);
  {
    std::lock_guard lock(host.mutex);
    // One message is posted to the settings window per request, whether the phone is new or known.
    EXPECT_EQ(host.posted, (std::vector<int>{2069, 2069}));
  }

  // Device state notifications for a deleted phone record.
  const size_t from = gateway->Mark();
  // The state message is a type 4 broadcast naming the mouse and the openId, with state 0.
  ASSERT_TRUE(server().SendDeviceState("o-1"));
  auto s = WaitMessage("cs_msg_state", from);
  ASSERT_TRUE(s);
  EXPECT_EQ((*s)["type"], 4);
  EXPECT_EQ((*s)["data"], Json({{"device_name", "Test Mouse"},
                                {"device_pid", 0x1007},
                                {"device_vid", 0x258A},
                                {"state", 0},
                                {"openId", "o-1"}}));
}

TEST_F(LinkFixture, MdeviceWithoutAPresentDeviceStoresNothing) {
  {
    std::lock_guard lock(host.mutex);
    // Both the any-device flag and the selected device's present flag are cleared, under the
    // host's lock.
    host.anyPresent = false;
    host.device->present = false;
  }
  StartAndRegister();
  auto r = Ask("cs_msg_Mdevice", {{"openId", "o-2"}, {"phoneInfo", "Phone 2"}}, 33);
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)["data"], Json::object());
  EXPECT_FALSE(std::filesystem::exists(root / "res/DodazAzev/M1/phoneInfo.json"));
}

TEST_F(LinkFixture, PhoneListStaysBoundedAndADamagedListIsKept) {
  StartAndRegister();
  const std::string path = root / "res/DodazAzev/M1/phoneInfo.json";
  Json full = Json::array();
  // Fills the list to kMaxPhones entries, so a new phone has no room left.
  for (size_t i = 0; i < io::src::kMaxPhones; ++i)
    full.push_back({{"openId", "o" + std::to_string(i)}, {"phoneInfo", "p" + std::to_string(i)}});
  ASSERT_TRUE(pelmora::platform::WriteFileAtomic(path, full.dump()));
  auto r = Ask("cs_msg_Mdevice", {{"openId", "new"}, {"phoneInfo", "new phone"}}, 41);
  ASSERT_TRUE(r);
  // The full list refuses the new phone, and the answer has no device key, while a phone already
  // listed is still answered with the device.
  EXPECT_FALSE((*r)["data"].contains("device"));
  r = Ask("cs_msg_Mdevice", {{"openId", "o3"}, {"phoneInfo", "p3"}}, 42);  // a known one is still known
  ASSERT_TRUE(r);
  EXPECT_TRUE((*r)["data"].contains("device"));

  ASSERT_TRUE(pelmora::platform::WriteFileAtomic(path, "[]"));
  // Even with an empty list, a phone whose record carries a 5000-byte field is refused.
  r = Ask("cs_msg_Mdevice", {{"openId", "big"}, {"phoneInfo", "big"}, {"blob", std::string(5000, 'b')}}, 43);
  ASSERT_TRUE(r);
  EXPECT_FALSE((*r)["data"].contains("device"));

  // A list that fails to parse is left byte for byte as it was, and the parse error is logged.
  ASSERT_TRUE(pelmora::platform::WriteFileAtomic(path, "[{\"openId\":\"x\", broken"));
  r = Ask("cs_msg_Mdevice", {{"openId", "n"}, {"phoneInfo", "n"}}, 44);
  ASSERT_TRUE(r);
  std::string text;
  ASSERT_TRUE(pelmora::platform::ReadFile(path, text));
  EXPECT_EQ(text, "[{\"openId\":\"x\", broken");
  EXPECT_TRUE(log.Contains("LocalData::json_read::json.parse <" + path + "> error"));
  EXPECT_TRUE(log.Contains("holds 64 phones"));
}

TEST_F(LinkFixture, WritesFromTwoThreadsNeverInterleave) {
  StartAndRegister();
  const size_t from = gateway->Mark();
  // The ui thread sends 300 broadcasts while this thread sends 40 isInit requests straight through
  // the gateway, msgIds 1000 to 1039, so writes from both threads overlap on one connection.
  constexpr int kBroadcasts = 300;
  constexpr int kRequests = 40;
  std::thread ui([&] {
    for (int i = 0; i < kBroadcasts; ++i) server().SetLighting(Json());
  });
  for (int i = 0; i < kRequests; ++i)
    gateway->Command({{"op", "send"},
                      {"json",
                       {{"type", 1},
                        {"cmd", "cs_msg_Mlight"},
                        {"msgId", 1000 + i},
                        {"clientId", 9},
                        {"data", {{"isInit", true}}}}}});
  ui.join();
  // Waits for the answer to msgId 1039, the last request sent.
  ASSERT_TRUE(WaitResponse(1000 + kRequests - 1, from));
  auto broadcasts = [&] {
    return gateway->Events([](const Json& e) { return IsMessage(e, "light_broadcast"); }, from).size();
  };
  // Broadcasts may still be arriving, so this polls up to 250 times at 20 ms each, 5 s in all,
  // before requiring all 300.
  for (int i = 0; i < 250 && broadcasts() < size_t(kBroadcasts); ++i) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(broadcasts(), size_t(kBroadcasts));
  // Every message event must carry parsed json, and no error or close event may appear.
  EXPECT_EQ(
      gateway->Events([](const Json& e) { return e["ev"] == "message" && !e.contains("json"); }, from).size(),
      0u);
  EXPECT_EQ(
      gateway->Events([](const Json& e) { return e["ev"] == "error" || e["ev"] == "close"; }, from).size(),
      0u);
}
