// The WebSocket layer without a socket: frames, HTTP answers, the handshake
// check, URLs and keys, fed through a client's receive buffer.

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <string>

#include "log_capture.h"
#include "net/tcp_websocket_client.h"
#include "net/websocket_client.h"

using namespace io::src;

namespace {

// A 1 MiB capacity for clients whose tests need no tight size limit.
constexpr uint32_t kCap = 1 << 20;

// Puts bytes straight into the client's receive buffer as a socket read would, then commits them;
// the caller must keep them within the free room behind recv_tail().
void Feed(Client& c, std::string_view bytes) {
  std::memcpy(c.recv_tail(), bytes.data(), bytes.size());
  ASSERT_TRUE(c.commit_received(static_cast<uint32_t>(bytes.size())));
}

// A frame as a server sends it: unmasked.
std::string ServerFrame(int opcode, std::string_view payload) {
  // BuildFrame puts the 4-byte key directly before the payload: for "first" the 11-byte frame has
  // its key at 11 - 5 - 4 = 2, and for 300 bytes, with the two-byte length form, at 308 - 300 - 4
  // = 4.
  std::string f = WebSocketClientC::BuildFrame(opcode, payload, 0);
  // Drop the mask bit and the (zero) key.
  f[1] = static_cast<char>(f[1] & 0x7F);
  const size_t keyAt = f.size() - payload.size() - 4;
  f.erase(keyAt, 4);
  return f;
}

}  // namespace

TEST(WebSocketFrame, LengthFormsAndMaskingRoundTrip) {
  struct Case {
    size_t size;
    uint8_t code;
    size_t header;
  };
  // Header sizes are 2 bytes plus 4 bytes of mask key, with 2 more for the 126 length form and 8
  // more for the 127 form, giving 6, 8 and 14.
  for (const Case& k :
       {Case{0, 0, 6}, Case{125, 125, 6}, Case{126, 126, 8}, Case{65535, 126, 8}, Case{65536, 127, 14}}) {
    SCOPED_TRACE(k.size);
    std::string payload(k.size, '\0');
    for (size_t i = 0; i < k.size; ++i) payload[i] = static_cast<char>('a' + i % 26);
    // The same key in every case lets the check below look for its bytes at header - 4.
    const std::string frame = WebSocketClientC::BuildFrame(kOpText, payload, 0x11223344u);
    ASSERT_EQ(frame.size(), k.header + k.size);
    EXPECT_EQ(uint8_t(frame[0]), 0x81);
    EXPECT_EQ(uint8_t(frame[1]), 0x80 | k.code);
    // The key goes out little-endian.
    EXPECT_EQ(frame.substr(k.header - 4, 4), std::string("\x44\x33\x22\x11", 4));
    // The empty payload has nothing to mask, so it is left out of this check.
    if (k.size > 4) {
      EXPECT_NE(frame.substr(k.header), payload);  // masked on the wire
    }

    // Put straight into the open state, so received bytes are parsed as frames without a
    // handshake.
    WebSocketClientC c(-1, kCap, kCap, 0);
    c.set_state(kStateOpen);
    Feed(c, frame);
    ASSERT_TRUE(c.has_message());
    EXPECT_EQ(c.frame().length, k.size);
    EXPECT_EQ(c.payload(), payload);  // unmasked in place
    ASSERT_TRUE(c.has_message());     // asking twice does not unmask twice
    EXPECT_EQ(c.payload(), payload);
    // Popping removes the whole frame, header included, which leaves the buffer empty.
    c.pop_message();
    EXPECT_EQ(c.recv_length(), 0u);
  }
}

TEST(WebSocketFrame, PartialFramesWaitTwoFramesComeInOrder) {
  WebSocketClientC c(-1, kCap, kCap, 0);
  c.set_state(kStateOpen);
  const std::string both = ServerFrame(kOpText, "first") + ServerFrame(kOpText, std::string(300, 'x'));
  // The first frame is 7 bytes (2 of header, 5 of payload) and the second 304 (4 of header, 300 of
  // payload); 4 bytes hold the first header but only 2 of its payload bytes, so there is no
  // message yet.
  Feed(c, both.substr(0, 4));
  EXPECT_FALSE(c.has_message());
  // After 14 bytes the first frame is whole, and the second has its 4-byte header and 3 payload
  // bytes.
  Feed(c, both.substr(4, 10));
  ASSERT_TRUE(c.has_message());
  EXPECT_EQ(c.payload(), "first");
  c.pop_message();
  EXPECT_FALSE(c.has_message());  // second frame still incomplete
  Feed(c, both.substr(14));
  ASSERT_TRUE(c.has_message());
  EXPECT_EQ(c.payload(), std::string(300, 'x'));
  c.pop_message();
  EXPECT_FALSE(c.has_message());
}

TEST(WebSocketFrame, OversizedFrameAndCloseFrameEndTheLink) {
  pelmora::testing::LogCapture log;
  {
    // 1024-byte buffers give the length checks below a small bound to hit.
    WebSocketClientC c(-1, 1024, 1024, 0);
    c.set_state(kStateOpen);
    // 8-byte length form announcing 2^63: must not wrap around.
    Feed(c, std::string("\x81\x7F\x80\x00\x00\x00\x00\x00\x00\x00", 10));
    EXPECT_FALSE(c.has_message());
    EXPECT_EQ(c.state(), kStateClosed);
  }
  {
    WebSocketClientC c(-1, 1024, 1024, 0);
    c.set_state(kStateOpen);
    // With its 4-byte header the frame needs 4 + 1024 = 1028 bytes, more than the 1024-byte
    // buffer, which is the condition named in the logged error.
    Feed(c, std::string("\x81\x7E\x04\x00", 4));  // 1024 bytes: more than fits
    EXPECT_FALSE(c.has_message());
    EXPECT_EQ(c.state(), kStateClosed);
  }
  {
    WebSocketClientC c(-1, 1024, 1024, 0);
    c.set_state(kStateOpen);
    // A close frame is still handed out as a message, and reading it leaves the client closed.
    Feed(c, ServerFrame(kOpClose, "\x03\xE8"));
    ASSERT_TRUE(c.has_message());
    EXPECT_EQ(c.frame().opcode, kOpClose);
    EXPECT_EQ(c.state(), kStateClosed);
  }
  // One capture spans all three blocks, so the bound-check line may come from either oversized
  // case.
  EXPECT_TRUE(log.Contains("Error [") && log.Contains("_wsh.header_size + _wsh.len > _recvBuff.buffSize()"));
}

TEST(HttpFraming, CompleteAnswersAndBrokenOnes) {
  {
    WebSocketClientC c(-1, kCap, kCap, 0);
    // In the handshaking state the buffer is parsed as an HTTP answer rather than as frames.
    c.set_state(kStateHandshaking);
    const std::string answer =
        "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nContent-Length: 5\r\nX-A: b: c\r\n\r\nhello";
    // All but the last 2 bytes give only 3 of the 5 body bytes that Content-Length asks for, so
    // the answer is not complete.
    Feed(c, answer.substr(0, answer.size() - 2));
    EXPECT_FALSE(c.has_message());
    // NEXT stands for bytes that follow the answer in the same read; they must stay in the buffer
    // after the answer is popped.
    Feed(c, answer.substr(answer.size() - 2) + "NEXT");
    ASSERT_TRUE(c.has_message());
    // The status line is stored among the headers under its own key, ResponseLine.
    EXPECT_EQ(c.headers().at("ResponseLine"), "HTTP/1.1 200 OK");
    EXPECT_EQ(c.headers().at("X-A"), "b: c");  // split at the first ": "
    EXPECT_EQ(c.content().at("Content"), "hello");
    EXPECT_TRUE(c.keep_alive());
    c.pop_message();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(c.recv_data()), c.recv_length()), "NEXT");
  }
  pelmora::testing::LogCapture log;
  // The four answers have a wrong protocol token, two lengths larger than the 1024-byte buffer,
  // and a negative length; each closes the client instead of waiting for more bytes.
  for (const char* bad :
       {"HTTX/1.1 101 Switching\r\n\r\n", "HTTP/1.1 200 OK\r\nContent-Length: 1234567\r\n\r\n",
        "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n", "HTTP/1.1 200 OK\r\nContent-Length: 2000\r\n\r\n"}) {
    SCOPED_TRACE(bad);
    WebSocketClientC c(-1, 1024, 1024, 0);
    c.set_state(kStateHandshaking);
    Feed(c, bad);
    EXPECT_FALSE(c.has_message());
    EXPECT_EQ(c.state(), kStateClosed);  // the transport closes and the owner reconnects
  }
  EXPECT_TRUE(log.Contains("HttpClientC: checkHttpResponse error msg."));
}

TEST(Handshake, AcceptValueAndChecks) {
  // The example of RFC 6455 section 1.3.
  EXPECT_EQ(WebSocketClientC::AcceptFor("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
  // The sample key of the same RFC example, whose accept value is the one in good below.
  const std::string key = "dGhlIHNhbXBsZSBub25jZQ==";
  struct Case {
    std::string headers;
    bool ok;
    const char* logged;
  };
  const std::string good = "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n";
  // Upgrade is matched case-sensitively, so "WebSocket" fails like a missing header. With no
  // accept header the logged line names Sec-WebSocket-Key, and an accept value short of its final
  // "=" fails the comparison.
  for (const Case& k : {Case{"Upgrade: websocket\r\n" + good, true, ""},
                        Case{"Upgrade: WebSocket\r\n" + good, false, "not found Upgrade:websocket"},
                        Case{good, false, "not found Upgrade:websocket"},
                        Case{"Upgrade: websocket\r\n", false, "not found Sec-WebSocket-Key"},
                        Case{"Upgrade: websocket\r\nSec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo\r\n",
                             false, "cKeyAccept != sKeyAccept!"}}) {
    SCOPED_TRACE(k.headers);
    // A fresh capture for each case, so a line logged by one case cannot satisfy the next.
    pelmora::testing::LogCapture log;
    WebSocketClientC c(-1, kCap, kCap, 0);
    c.set_state(kStateHandshaking);
    Feed(c, "HTTP/1.1 101 Switching Protocols\r\n" + k.headers + "\r\n");
    // check_handshake reads the headers of the parsed answer, so the answer must be complete
    // first.
    ASSERT_TRUE(c.has_message());
    EXPECT_EQ(c.check_handshake(key), k.ok);
    if (!k.ok) {
      EXPECT_TRUE(log.Contains(k.logged));
    }
  }
}

TEST(Url, PartsAndDefaults) {
  struct Case {
    const char* text;
    const char* scheme;
    const char* host;
    const char* port;
    const char* path;
    const char* query;
  };
  // Missing parts come back as empty strings, except the path, which defaults to "/"; the brackets
  // around an IPv6 host are removed.
  for (const Case& k : {Case{"ws://127.0.0.1:59669", "ws", "127.0.0.1", "59669", "/", ""},
                        Case{"ws://gate.local/a/b?x=1&y", "ws", "gate.local", "", "/a/b", "x=1&y"},
                        Case{"localhost:81/p", "", "localhost", "81", "/p", ""},
                        Case{"ws://[::1]:9000/", "ws", "::1", "9000", "/", ""}}) {
    SCOPED_TRACE(k.text);
    const Url u = ParseUrl(k.text);
    EXPECT_EQ(u.scheme, k.scheme);
    EXPECT_EQ(u.host, k.host);
    EXPECT_EQ(u.port, k.port);
    EXPECT_EQ(u.path, k.path);
    EXPECT_EQ(u.query, k.query);
  }
  Url u = ParseUrl("ws://h:1/chat?room=2");
  // Host and Origin carry the host without its port, and the request target joins path and query.
  EXPECT_EQ(HandshakeRequest(u, "KEY"),
            "GET /chat?room=2 HTTP/1.1\r\nHost: h\r\nAccept: */*\r\nOrigin: h\r\nConnection: Upgrade\r\n"
            "Upgrade: websocket\r\nSec-WebSocket-Version: 13\r\nSec-WebSocket-Key: KEY\r\n\r\n");
}

TEST(Handshake, KeyIsBase64OfSixteenAlphabetCharacters) {
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890!@#$%^&*()?";
  const std::string key = MakeWebSocketKey();
  // 16 bytes encode to 24 base64 characters, the last two of them padding.
  ASSERT_EQ(key.size(), 24u);
  EXPECT_EQ(key.substr(22), "==");
  // EVP_DecodeBlock counts the padding, so 24 characters decode to 18 bytes, of which only the
  // first 16 are the key.
  unsigned char raw[18] = {};
  ASSERT_EQ(EVP_DecodeBlock(raw, reinterpret_cast<const unsigned char*>(key.data()), 24), 18);
  // Each of the 16 raw bytes must be a character of the alphabet above.
  for (int i = 0; i < 16; ++i) EXPECT_NE(alphabet.find(static_cast<char>(raw[i])), std::string::npos);
}
