/*
 * Each test gets a fresh gateway on a free loopback port and link settings pointed at it, with a
 * fixed key and a temporary data root. Helpers wait for what the link sends. A link message shows
 * up as a gateway "message" event whose "json" field holds the parsed envelope. WaitMessage
 * matches the envelope by cmd, WaitResponse by type 2 and msgId, and Ask sends a phone-style
 * request and waits for its answer. TearDown stops the service before destroying the gateway.
 */
#pragma once
// A running service link against a fresh gateway: the gateway process, a
// recording host, a data root with the mouse's folder and the log captured.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "gateway_process.h"
#include "log_capture.h"
#include "net/link_service.h"
#include "recording_host.h"
#include "support/temp_dir.h"

namespace pelmora::testing {

class LinkFixture : public ::testing::Test {
 protected:
  using Json = nlohmann::json;
  static constexpr auto kWait = std::chrono::seconds(5);
  static constexpr const char* kKey = "test-secret-key-4711";

  void SetUp() override {
    port = GatewayProcess::FreePort();
    gateway = std::make_unique<GatewayProcess>(port);
    // Aborts the test when the gateway could not start, with the reason from error(), such as
    // missing node modules.
    ASSERT_TRUE(gateway->ok()) << gateway->error();
    settings.url = "ws://127.0.0.1:" + std::to_string(port);
    settings.key = kKey;
    settings.dataRoot = root.path();
    std::filesystem::create_directories(root / "res/DodazAzev/M1");
  }
  // service is only created by StartAndRegister, so tests that never start it skip the Stop.
  void TearDown() override {
    if (service) service->Stop();
    gateway.reset();
  }

  // Starts the link and waits for its registration.
  void StartAndRegister() {
    service = std::make_unique<io::src::LinkService>(host, settings);
    service->Start();
    ASSERT_TRUE(WaitMessage("ss_reg_server")) << "no registration";
  }
  io::src::WxServer& server() { return service->server(); }

  static bool IsMessage(const Json& e, const std::string& cmd) {
    return e["ev"] == "message" && e.contains("json") && e["json"].is_object() &&
           e["json"].value("cmd", "") == cmd;
  }
  std::optional<Json> WaitMessage(const std::string& cmd, size_t from = 0,
                                  std::chrono::milliseconds timeout = kWait) {
    // Returns the first match at or after from. With the default of 0 the whole history counts, so
    // an earlier message with the same cmd satisfies it.
    auto e = gateway->WaitFor([&](const Json& ev) { return IsMessage(ev, cmd); }, timeout, from);
    if (!e) return std::nullopt;
    return (*e)["json"];
  }
  // A response is an envelope of type 2 that carries the request's msgId.
  std::optional<Json> WaitResponse(int msgId, size_t from = 0) {
    auto e = gateway->WaitFor(
        [&](const Json& ev) {
          return ev["ev"] == "message" && ev.contains("json") && ev["json"].is_object() &&
                 ev["json"].value("type", 0) == 2 && ev["json"].value("msgId", -1) == msgId;
        },
        kWait, from);
    if (!e) return std::nullopt;
    return (*e)["json"];
  }
  // A request as the gateway forwards it from a phone.
  std::optional<Json> Ask(const std::string& cmd, const Json& data, int msgId, uint64_t clientId = 77) {
    // The mark comes first so that only an answer to this send can match, not an older one with
    // the same msgId. clientId defaults to 77.
    const size_t from = gateway->Mark();
    gateway->Command(
        {{"op", "send"},
         {"json", {{"type", 1}, {"cmd", cmd}, {"msgId", msgId}, {"clientId", clientId}, {"data", data}}}});
    return WaitResponse(msgId, from);
  }

  LogCapture log;
  TempDir root;
  int port = 0;
  std::unique_ptr<GatewayProcess> gateway;
  RecordingHost host;
  io::src::LinkSettings settings;
  std::unique_ptr<io::src::LinkService> service;
};

}  // namespace pelmora::testing
