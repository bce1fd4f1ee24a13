// The WebSocket client alone against the real gateway: payload length
// forms both ways and refused handshakes.

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "gateway_process.h"
#include "log_capture.h"
#include "net/tcp_websocket_client.h"

using pelmora::testing::GatewayProcess;
using Json = nlohmann::json;
using namespace std::chrono_literals;

namespace {

// Returns the SHA-1 of data as lowercase hex, 40 characters for the 20-byte digest, so it can be
// compared with the hash the gateway reports for a received message.
std::string Sha1Hex(const std::string& data) {
  unsigned char d[20];
  unsigned int n = 0;
  EVP_Digest(data.data(), data.size(), d, &n, EVP_sha1(), nullptr);
  std::string hex;
  // Room for two hex digits plus the terminating NUL that snprintf writes.
  char b[3];
  for (unsigned i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02x", d[i]);
    hex += b;
  }
  return hex;
}

// Each test gets its own gateway on a free port and one client whose callbacks only record what
// happened; the client does nothing until RunUntil pumps it.
struct WsFixture : ::testing::Test {
  void SetUp() override {
    gateway = std::make_unique<GatewayProcess>(GatewayProcess::FreePort());
    ASSERT_TRUE(gateway->ok()) << gateway->error();
    // The path and query are checked later against what the gateway logs for the handshake.
    url = "ws://127.0.0.1:" + std::to_string(gateway->port()) + "/link?x=1";
    client.onOpen = [this] { opened = true; };
    client.onClose = [this] { refused = true; };
    client.onMessage = [this](io::src::WebSocketClientC& c) { received.emplace_back(c.payload()); };
  }
  // Drives the client in 5 ms steps until done() holds, returning false once the timeout has
  // passed; done() is checked before every step, so a condition that is already true returns at
  // once.
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      client.run_once(5);
    }
    return true;
  }

  pelmora::testing::LogCapture log;
  std::unique_ptr<GatewayProcess> gateway;
  std::string url;
  // Both buffers are 1 MiB (1 << 20), large enough for the 65536-byte payload plus its frame
  // header.
  io::src::TcpWebSocketClient client{1 << 20, 1 << 20};
  bool opened = false;
  bool refused = false;
  std::vector<std::string> received;
};

}  // namespace

TEST_F(WsFixture, PayloadsOf125And126And65536BytesBothWays) {
  ASSERT_TRUE(client.connect_url(url));
  ASSERT_TRUE(RunUntil([&] { return opened; }));
  auto hs = gateway->WaitFor([](const Json& e) { return e["ev"] == "handshake"; }, 5s);
  ASSERT_TRUE(hs);
  EXPECT_EQ((*hs)["url"], "/link?x=1");
  // 125 is the largest length of the one-byte form, 126 the smallest that needs the two-byte form,
  // and 65536 is one past what two bytes hold, so it needs the eight-byte form.
  for (size_t n : {size_t(125), size_t(126), size_t(65536)}) {
    SCOPED_TRACE(n);
    std::string payload(n, '\0');
    // A repeating letter pattern, e.g. i = 0 gives 'A' and i = 1 gives 'H', so a shifted or
    // truncated payload changes the hash.
    for (size_t i = 0; i < n; ++i) payload[i] = static_cast<char>('A' + (i * 7) % 26);
    // Events logged before this mark are ignored, so a message from an earlier size cannot satisfy
    // the wait.
    const size_t from = gateway->Mark();
    ASSERT_EQ(client.write_text(payload.data(), static_cast<uint32_t>(n)), int(n));
    std::optional<Json> got;
    ASSERT_TRUE(RunUntil([&] {
      // A zero wait only looks at what the gateway has logged so far; the loop keeps pumping the
      // client in between so its write can go out.
      got = gateway->WaitFor([](const Json& e) { return e["ev"] == "message"; }, 0ms, from);
      return got.has_value();
    }));
    EXPECT_EQ((*got)["len"], n);
    EXPECT_EQ((*got)["sha1"], Sha1Hex(payload));

    // Cleared so the wait below needs the echo of this size, not a message kept from the previous
    // one.
    received.clear();
    gateway->Command({{"op", "send"}, {"text", payload}});
    ASSERT_TRUE(RunUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received[0], payload);
  }
}

TEST_F(WsFixture, RefusedHandshakesCallOnCloseAndDropTheConnection) {
  if (gateway->python()) GTEST_SKIP() << "only the node gateway forges handshake answers";
  struct Case {
    const char* mode;
    const char* logged;
  };
  for (const Case& k :
       {Case{"caps", "not found Upgrade:websocket"}, Case{"badaccept", "cKeyAccept != sKeyAccept!"}}) {
    SCOPED_TRACE(k.mode);
    // The gateway is told how to answer the next handshake; Sync makes sure it has taken the
    // command before the client connects.
    gateway->Command({{"op", "handshake"}, {"mode", k.mode}});
    ASSERT_TRUE(gateway->Sync());
    // Both flags are shared by the cases, so each case starts again from false.
    refused = opened = false;
    ASSERT_TRUE(client.connect_url(url));
    ASSERT_TRUE(RunUntil([&] { return refused; }));
    EXPECT_FALSE(opened);
    EXPECT_FALSE(client.connected());
    // Each expected line is one the handshake check also logs in the socket-free handshake tests.
    EXPECT_TRUE(log.Contains(k.logged));
    EXPECT_TRUE(log.Contains("WebSocketClientC::handshake, Bad."));
  }
}
