// The service link against a real WebSocket gateway (node + ws, or Python's
// websockets with PELMORA_GATEWAY=python): envelope,
// requests and responses, heartbeats, connection events and bad input.

#include <sys/stat.h>

#include <future>

#include "link_fixture.h"

using pelmora::testing::GatewayProcess;
using pelmora::testing::LinkFixture;
using Json = nlohmann::json;
using namespace std::chrono_literals;

TEST_F(LinkFixture, RegistersAfterOpenWithoutLoggingTheKey) {
  // StartAndRegister has already waited for the registration, so the handshake event is in the
  // history.
  StartAndRegister();
  auto hs = gateway->WaitFor([](const Json& e) { return e["ev"] == "handshake"; }, kWait);
  ASSERT_TRUE(hs);
  EXPECT_EQ((*hs)["url"], "/");
  EXPECT_EQ((*hs)["headers"]["sec-websocket-version"], "13");
  EXPECT_EQ((*hs)["headers"]["host"], "127.0.0.1");

  auto reg = WaitMessage("ss_reg_server");
  ASSERT_TRUE(reg);
  // Registration is the link's first request and so takes msgId 1.
  EXPECT_EQ((*reg)["msgId"], 1);
  EXPECT_EQ((*reg)["type"], 1);
  // time is wall-clock milliseconds and must lie within 10 s of the test's own clock.
  EXPECT_NEAR(double((*reg)["time"].get<int64_t>()), double(io::src::NowMillis()), 10000.0);
  EXPECT_EQ((*reg)["data"],
            Json::parse(R"({"type":"WxServer","name":"WxServer001","sskey":"test-secret-key-4711",
      "isDev":true,"apis":["cs_msg_Mlight","cs_msg_Mdevice"]})"));
  // The gateway's answer is logged; the key never is.
  for (int i = 0; i < 100 && !log.Contains("\"registered\""); ++i) std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(log.Contains("Info ") && log.Contains("\"registered\""));
  EXPECT_FALSE(log.Contains(kKey));
}

TEST_F(LinkFixture, MsgIdsCountEveryRequestHeartbeatsIncludedAndUnansweredOnesTimeOut) {
  StartAndRegister();
  std::promise<Json> timedOut;
  std::promise<Json> answered;
  // Makes the gateway answer test_echo requests by itself. Sync then makes sure the rule is in
  // place before the request goes out.
  gateway->Command({{"op", "autoreply"}, {"cmd", "test_echo"}, {"data", {{"echo", true}}}});
  ASSERT_TRUE(gateway->Sync());
  const auto sent = std::chrono::steady_clock::now();
  // test_silent has no autoreply, so its callback only fires on the link's own timeout.
  ASSERT_TRUE(server().request("test_silent", {{"n", 1}},
                               [&](io::src::INetClient&, const Json& m) { timedOut.set_value(m); }));
  auto silent = WaitMessage("test_silent");
  ASSERT_TRUE(silent);
  EXPECT_EQ((*silent)["msgId"], 2);

  // Nothing else is written: a heartbeat follows five seconds later.
  auto heart = WaitMessage("cs_msg_heart", 0, 8s);
  ASSERT_TRUE(heart);
  // The heartbeat takes msgId 3: heartbeats and requests share one counter.
  EXPECT_EQ((*heart)["msgId"], 3);
  EXPECT_TRUE((*heart)["data"].is_null());

  auto f = timedOut.get_future();
  ASSERT_EQ(f.wait_for(8s), std::future_status::ready);
  EXPECT_GE(std::chrono::steady_clock::now() - sent, 5s);
  // The timeout reply is built by the link, with msgId 0 and state 401 rather than the request's
  // own id.
  EXPECT_EQ(f.get(), Json::parse(R"({"type":2,"msgId":0,"state":401,"data":"request timeout"})"));
  EXPECT_EQ(server().pending_requests(), 0u);

  ASSERT_TRUE(server().request("test_echo", nullptr,
                               [&](io::src::INetClient&, const Json& m) { answered.set_value(m); }));
  auto a = answered.get_future();
  ASSERT_EQ(a.wait_for(5s), std::future_status::ready);
  const Json reply = a.get();
  // The count continues after the timed-out request and the heartbeat: 1, 2, 3 and now 4.
  EXPECT_EQ(reply["msgId"], 4);
  EXPECT_EQ(reply["state"], 200);
  EXPECT_EQ(reply["data"]["echo"], true);

  // An answer to nothing pending is logged and ignored.
  gateway->Command({{"op", "send"}, {"json", {{"type", 2}, {"msgId", 999}, {"state", 200}, {"data", 1}}}});
  for (int i = 0; i < 100 && !log.Contains("not found msgId<999>"); ++i) std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(log.Contains("ssGate::INetClient::on_net_msg_do not found msgId<999>."));
}

TEST_F(LinkFixture, PingIsAnsweredWithItsPayloadAndPongIsLogged) {
  StartAndRegister();
  const size_t from = gateway->Mark();
  // The payload is 5 bytes, and the pong must carry the same length.
  gateway->Command({{"op", "ping"}, {"data", "hello"}});
  auto pong = gateway->WaitFor([](const Json& e) { return e["ev"] == "pong"; }, kWait, from);
  ASSERT_TRUE(pong);
  EXPECT_EQ((*pong)["len"], 5);
  // The payload itself is compared only when this gateway reports it.
  if (pong->contains("data")) {
    EXPECT_EQ((*pong)["data"], "68656c6c6f");  // "hello"
  }
  // An unsolicited pong draws no answer, only a log line.
  gateway->Command({{"op", "pong"}});
  for (int i = 0; i < 100 && !log.Contains("websocket server say: PONG"); ++i)
    std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(log.Contains("websocket server say: PONG"));
}

TEST_F(LinkFixture, CloseFrameIsAnsweredAndTheLinkReconnectsAndRegistersAgain) {
  StartAndRegister();
  const size_t from = gateway->Mark();
  // Code 4001 must come back in the link's own close frame.
  gateway->Command({{"op", "close"}, {"code", 4001}});
  auto closed = gateway->WaitFor([](const Json& e) { return e["ev"] == "close"; }, kWait, from);
  ASSERT_TRUE(closed);
  // The code the gateway reads from our answer; 1006 would mean none came.
  EXPECT_EQ((*closed)["code"], 4001);
  auto again = WaitMessage("ss_reg_server", from);
  ASSERT_TRUE(again);
  // After reconnecting, the link registers again with msgId 2, so the counter is not reset by the
  // reconnect.
  EXPECT_EQ((*again)["msgId"], 2);
}

TEST_F(LinkFixture, FrameLargerThanTheBufferClosesTheLink) {
  StartAndRegister();
  const size_t from = gateway->Mark();
  // A text frame announcing 2^40 bytes.
  gateway->Command({{"op", "raw"}, {"hex", "817f0000010000000000"}});
  ASSERT_TRUE(gateway->WaitFor([](const Json& e) { return e["ev"] == "close"; }, kWait, from));
  EXPECT_TRUE(log.Contains("_wsh.header_size + _wsh.len > _recvBuff.buffSize()"));
  EXPECT_TRUE(WaitMessage("ss_reg_server", from));  // and the link comes back
}

TEST_F(LinkFixture, TwoFramesInOneReadAreBothServedInOrder) {
  StartAndRegister();
  // Builds an unmasked text frame as hex: 0x81, then a one-byte length for payloads under 126
  // bytes, or 126 followed by a 16-bit big-endian length, then the payload bytes.
  auto frame = [](const Json& j) {
    const std::string text = j.dump();
    std::string hex = "81";
    char b[3];
    if (text.size() < 126) {
      std::snprintf(b, sizeof b, "%02x", unsigned(text.size()));
      hex += b;
    } else {
      std::snprintf(b, sizeof b, "%02x", 126u);
      hex += b;
      std::snprintf(b, sizeof b, "%02x", unsigned(text.size() >> 8));
      hex += b;
      std::snprintf(b, sizeof b, "%02x", unsigned(text.size() & 0xFF));
      hex += b;
    }
    for (unsigned char c : text) {
      std::snprintf(b, sizeof b, "%02x", c);
      hex += b;
    }
    return hex;
  };
  const Json a = {
      {"type", 1}, {"cmd", "cs_msg_Mlight"}, {"msgId", 7}, {"clientId", 5}, {"data", {{"isInit", true}}}};
  // b has type 3, and the test still expects a type-2 reply to it.
  const Json b = {
      {"type", 3}, {"cmd", "cs_msg_Mlight"}, {"msgId", 8}, {"clientId", 5}, {"data", {{"isInit", true}}}};
  const size_t from = gateway->Mark();
  // Both frames go out in one raw write, so the link receives them together.
  gateway->Command({{"op", "raw"}, {"hex", frame(a) + frame(b)}});
  auto r7 = WaitResponse(7, from);
  auto r8 = WaitResponse(8, from);
  ASSERT_TRUE(r7 && r8);
  auto replies = gateway->Events(
      [](const Json& e) { return e["ev"] == "message" && e["json"].value("type", 0) == 2; }, from);
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0]["json"]["msgId"], 7);
  // Replies must appear in the order the frames were sent.
  EXPECT_EQ(replies[1]["json"]["msgId"], 8);
  EXPECT_EQ((*r8)["clientId"], 5);
}

TEST_F(LinkFixture, GarbageAndWrongTypesAreLoggedAndDropped) {
  StartAndRegister();
  struct Case {
    std::string text;
    const char* logged;
  };
  const Case cases[] = {
      {"this is not json", "INetClient json::parse error"},
      {R"({"cmd":"cs_msg_Mlight"})", "not found key<type>."},
      {R"({"type":"1","cmd":"cs_msg_Mlight"})", "wrong type of key<type>."},
      {R"({"type":1,"data":{}})", "not found key<cmd>."},
      {R"({"type":1,"cmd":42})", "wrong type of key<cmd>."},
      {R"({"type":2,"state":200})", "not found key<msgId>."},
      {R"({"type":2,"msgId":"1"})", "wrong type of key<msgId>."},
      {R"({"type":1,"cmd":"no_such_command"})", "not found cmd<no_such_command>."},
      {R"({"type":1,"cmd":"cs_msg_Mlight","msgId":3,"data":{"isInit":"yes"}})", "wrong type of key<isInit>."},
      {R"({"type":1,"cmd":"cs_msg_Mlight","msgId":3,"clientId":-1,"data":{"isInit":true}})",
       "not found key<clientId>."},
      {R"({"type":1,"cmd":"cs_msg_Mdevice","msgId":4,"clientId":1,"data":{"openId":5,"phoneInfo":"p"}})",
       "wrong type of key<openId>."},
      {std::string(200, '[') + std::string(200, ']'), "nesting deeper than 64 levels"},
      {R"({"type":1,"cmd":"ss_msg_client_exit","msgId":9,"clientId":2,"data":[]})", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    gateway->Command({{"op", "send"}, {"text", k.text}});
    // The last case logs nothing; its error answer is checked after the loop.
    if (*k.logged == 0) continue;
    for (int i = 0; i < 100 && !log.Contains(k.logged); ++i) std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(log.Contains(k.logged));
  }
  // Still serving, nothing written to the mouse.
  auto r = Ask("ss_msg_user_exit", Json::object(), 10);
  ASSERT_TRUE(r);
  // Missing fields in a request are answered with state 300 and the error text as data.
  EXPECT_EQ((*r)["state"], 300);
  EXPECT_EQ((*r)["data"], "not found key<clientId>.");
  r = Ask("ss_msg_user_exit", {{"clientId", 1}}, 11);
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)["data"], "not found key<userId>.");
  // The ss_msg_client_exit sent in the loop, whose data was an array, is answered under its msgId
  // 9.
  auto exitError = WaitResponse(9);
  ASSERT_TRUE(exitError);
  EXPECT_EQ((*exitError)["data"], "not found key<clientId>.");
  // None of the bad input may write to the mouse.
  EXPECT_EQ(host.WriteCount(), 0u);
}

TEST_F(LinkFixture, ReconnectsAfterTheGatewayRestarts) {
  StartAndRegister();
  gateway->Stop();
  // While the gateway is down, the link's connection attempts fail and are logged.
  std::this_thread::sleep_for(1500ms);
  gateway = std::make_unique<GatewayProcess>(port);
  ASSERT_TRUE(gateway->ok()) << gateway->error();
  auto reg = WaitMessage("ss_reg_server", 0, 8s);
  ASSERT_TRUE(reg);
  // At least 2, because the counter carries over from the first connection.
  EXPECT_GE((*reg)["msgId"].get<int>(), 2);
  EXPECT_TRUE(log.Contains("connect <127.0.0.1:" + std::to_string(port) + "> failed..."));
}

// A gateway on Python's websockets pings on its own with random payloads
// and drops a link whose pongs do not match; the link must stay up.
TEST(LinkWithKeepaliveGateway, StaysOpenThroughTheGatewaysOwnPings) {
  pelmora::testing::LogCapture log;
  pelmora::testing::TempDir root;
  std::filesystem::create_directories(root / "res/DodazAzev/M1");
  // A ping every 0.1 s with a 0.3 s timeout puts many ping rounds into the few seconds of the
  // test.
  GatewayProcess gateway(GatewayProcess::FreePort(), GatewayProcess::Impl::Python,
                         {"--ping-interval", "0.1", "--ping-timeout", "0.3"});
  ASSERT_TRUE(gateway.ok()) << gateway.error();
  pelmora::testing::RecordingHost host;
  io::src::LinkSettings settings;
  settings.url = "ws://127.0.0.1:" + std::to_string(gateway.port());
  settings.dataRoot = root.path();
  auto service = std::make_unique<io::src::LinkService>(host, settings);
  service->Start();
  const auto isOpen = [](const Json& e) { return e["ev"] == "open"; };
  const auto isPong = [](const Json& e) { return e["ev"] == "pong"; };
  ASSERT_TRUE(gateway.WaitFor(isOpen, 5s));
  // A ping every 0.1 s, given up after 0.3 s without its pong: ten rounds.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  // Polls until 10 pongs are seen or 5 s pass.
  while (gateway.Events(isPong).size() < 10 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(50ms);
  EXPECT_GE(gateway.Events(isPong).size(), 10u);
  service.reset();  // stops the link and closes its socket
  const auto closed = gateway.WaitFor([](const Json& e) { return e["ev"] == "close"; }, 5s);
  ASSERT_TRUE(closed) << "the link stopped, the gateway saw it go";
  EXPECT_NE((*closed)["code"], 1011) << "the gateway gave up on unanswered pings";
  // Exactly one open event means the link was never dropped and reconnected.
  EXPECT_EQ(gateway.Events(isOpen).size(), 1u) << "the link was dropped and came back";
}

TEST(LinkWithoutGateway, TriesOncePerSecondAndLogsEachFailure) {
  pelmora::testing::LogCapture log;
  pelmora::testing::RecordingHost host;
  io::src::LinkSettings settings;
  // Nothing listens on this port, so every connection attempt fails.
  const int port = GatewayProcess::FreePort();
  settings.url = "ws://127.0.0.1:" + std::to_string(port);
  io::src::LinkService service(host, settings);
  service.Start();
  std::this_thread::sleep_for(2500ms);
  service.Stop();
  const std::string text = log.Text();
  const std::string needle = "connect <127.0.0.1:" + std::to_string(port) + "> failed...";
  int attempts = 0;
  // Counts the occurrences of the failure line; searching from at + 1 moves past each match.
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++attempts;
  // At one attempt per second, 2.5 s gives between 2 and 4 logged failures.
  EXPECT_GE(attempts, 2);
  EXPECT_LE(attempts, 4);
  EXPECT_EQ(host.WriteCount(), 0u);
}

// The link run by the test thread itself: what is queued while no loop runs
// reaches the gateway only through flush(), as it does when the link stops.
TEST_F(LinkFixture, OpenTellsTheDeviceStateAndFlushWritesWhatIsQueued) {
  // No thread drives this server; each tick runs one step of its loop on the test thread.
  io::src::WxServer direct(host, settings);
  const auto end = std::chrono::steady_clock::now() + kWait;
  std::optional<Json> state;
  while (!state && std::chrono::steady_clock::now() < end) {
    direct.tick();
    // A 0 ms wait only checks events already received, so the loop keeps ticking until the state
    // arrives or 5 s pass.
    state = WaitMessage("cs_msg_state", 0, 0ms);
  }
  ASSERT_TRUE(state) << "no device state after the link opened";
  EXPECT_EQ((*state)["data"], Json::parse(R"({"device_name":"Test Mouse","device_pid":4103,
      "device_vid":9610,"state":1,"openId":""})"));
  // The registration must already be present once the device state has arrived.
  ASSERT_TRUE(WaitMessage("ss_reg_server", 0, 0ms)) << "the state came before the registration";

  const size_t from = gateway->Mark();
  ASSERT_TRUE(direct.SendDeviceState("last-word"));
  // Without a tick the queued message stays unsent for the 200 ms window.
  EXPECT_FALSE(WaitMessage("cs_msg_state", from, 200ms)) << "queued bytes left without the loop";
  // flush writes what is queued; the last state carries state 0 and the given openId.
  EXPECT_TRUE(direct.flush(kWait));
  auto last = WaitMessage("cs_msg_state", from);
  ASSERT_TRUE(last);
  EXPECT_EQ((*last)["data"]["state"], 0);
  EXPECT_EQ((*last)["data"]["openId"], "last-word");
}
