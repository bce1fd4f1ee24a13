/*
 * Builds the WebSocket link on the completion-driven TCP client. connect_url parses the URL,
 * connects and queues the opening handshake with a fresh key. The answer returns through run_once
 * into on_message, which checks it while handshaking; after that it answers pings itself and
 * passes other frames to onMessage. Outgoing frames are built and appended under sendMutex_, and
 * on_queued gets the owner's wait to send them. A close frame from the peer is echoed by
 * on_peer_closed just before the socket is closed.
 */
#include "net/tcp_websocket_client.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>

#include "log/log.h"

namespace io::src {

namespace log = pelmora::log;

Url ParseUrl(std::string_view text) {
  Url url;
  std::string_view rest = text;
  if (size_t sep = text.find("://"); sep != std::string_view::npos) {
    url.scheme = std::string(text.substr(0, sep));
    rest = text.substr(sep + 3);
  }
  const size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  std::string_view path = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
  // A colon counts as a port separator only when the authority has no ']', since a bracketed IPv6
  // address holds colons of its own.
  if (size_t colon = authority.rfind(':');
      colon != std::string_view::npos && authority.find(']') == std::string_view::npos) {
    url.port = std::string(authority.substr(colon + 1));
    authority = authority.substr(0, colon);
  } else if (authority.size() > 2 && authority.front() == '[') {
    // "[::1]:port"
    const size_t close = authority.find(']');
    // "[::1]:9000": close is 4, the next character is ':', so port is "9000" and host is "::1".
    if (close + 1 < authority.size() && authority[close + 1] == ':')
      url.port = std::string(authority.substr(close + 2));
    authority = authority.substr(1, close - 1);
  }
  url.host = std::string(authority);
  if (size_t q = path.find('?'); q != std::string_view::npos) {
    url.query = std::string(path.substr(q + 1));
    path = path.substr(0, q);
  }
  url.path = path.empty() ? "/" : std::string(path);
  return url;
}

// The clock in 100 ns ticks seeds the shuffle; the 16 picked characters are Base64-encoded, so the
// key is always 24 characters.
std::string MakeWebSocketKey() {
  std::string alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890!@#$%^&*()?";
  const auto ticks = std::chrono::system_clock::now().time_since_epoch() / std::chrono::nanoseconds(100);
  std::default_random_engine engine(static_cast<uint32_t>(ticks));
  std::shuffle(alphabet.begin(), alphabet.end(), engine);
  uint8_t picked[16];
  for (uint8_t& c : picked)
    c = static_cast<uint8_t>(alphabet[static_cast<size_t>(std::rand()) % alphabet.size()]);
  return Base64(picked, sizeof picked);
}

// Host and Origin carry the host without the port.
std::string HandshakeRequest(const Url& url, std::string_view key) {
  std::string r = "GET " + url.path;
  if (!url.query.empty()) r += "?" + url.query;
  r += " HTTP/1.1\r\n";
  r += "Host: " + url.host + "\r\n";
  r += "Accept: */*\r\n";
  r += "Origin: " + url.host + "\r\n";
  r += "Connection: Upgrade\r\n";
  r += "Upgrade: websocket\r\n";
  r += "Sec-WebSocket-Version: 13\r\n";
  r += "Sec-WebSocket-Key: " + std::string(key) + "\r\n\r\n";
  return r;
}

TcpWebSocketClient::TcpWebSocketClient(uint32_t sendSize, uint32_t recvSize)
    : TcpIocpClient(sendSize, recvSize) {}

TcpWebSocketClient::~TcpWebSocketClient() { TcpIocpClient::close(); }

// Each client gets a mask key from std::rand, while frames built in this class pass a fresh rand
// value per frame.
std::unique_ptr<Client> TcpWebSocketClient::create_client(int sockfd) {
  return std::make_unique<WebSocketClientC>(sockfd, recv_size(), send_size(),
                                            static_cast<uint32_t>(std::rand()));
}

// The state is set to handshaking before the request is queued, so the answer is read as HTTP; the
// client is checked again under the lock because onConnect ran in between.
bool TcpWebSocketClient::connect_url(const std::string& text) {
  url_ = ParseUrl(text);
  if (connect(url_.host.c_str(), url_.port.c_str()) != 0) return false;
  if (onConnect) onConnect();
  key_ = MakeWebSocketKey();
  const std::string request = HandshakeRequest(url_, key_);
  std::lock_guard lock(sendMutex_);
  if (!client_) return false;
  client_->set_state(kStateHandshaking);
  if (client_->append(request.data(), static_cast<uint32_t>(request.size())) < 0) {
    log::Error("WebSocketClientC::handshake -> SendData -> SOCKET_ERROR");
    return false;
  }
  // Called with the lock still held, as the base requires; it wakes the owner's wait so the
  // request goes out now.
  on_queued();
  return true;
}

// Caller holds sendMutex_. The frame is appended whole or not at all, and the payload size n is
// returned, not the frame size.
int TcpWebSocketClient::write_frame_locked(int opcode, const char* bytes, uint32_t n, const char* refusal) {
  if (!client_) return -1;
  const std::string frame =
      WebSocketClientC::BuildFrame(opcode, std::string_view(bytes, n), static_cast<uint32_t>(std::rand()));
  if (client_->append(frame.data(), static_cast<uint32_t>(frame.size())) < 0) {
    log::Error("%s", refusal);
    return -1;
  }
  on_queued();
  return static_cast<int>(n);
}

int TcpWebSocketClient::write_text(const char* bytes, uint32_t n) {
  std::lock_guard lock(sendMutex_);
  // A frame adds at most 14 bytes (2 header, 8 length, 4 mask), so n + 16 below the free room
  // always fits; the 64-bit sum cannot wrap for n near UINT32_MAX.
  if (!client_ || uint64_t(n) + 16 >= client_->send_free()) {
    log::Error("WebSocketClientC::writeText -> canWrite is false");
    return -1;
  }
  return write_frame_locked(kOpText, bytes, n, "WebSocketClientC::writeText -> SendData -> SOCKET_ERROR");
}

// A good handshake answer opens the link and fires onOpen; a bad one marks the client closed, so
// run_once closes it, and fires onClose. Pings never reach onMessage.
void TcpWebSocketClient::on_message(Client& client) {
  auto& c = static_cast<WebSocketClientC&>(client);
  if (c.state() == kStateHandshaking) {
    if (c.check_handshake(key_)) {
      c.set_state(kStateOpen);
      if (onOpen) onOpen();
    } else {
      log::Warning("WebSocketClientC::handshake, Bad.");
      c.set_state(kStateClosed);
      if (onClose) onClose();
    }
    return;
  }
  if (c.frame().opcode == kOpPing) {
    // The pong carries the ping's payload: peers that check it (most do)
    // drop a link whose pongs do not match.
    const std::string_view payload = c.payload();
    // payload points into the receive buffer, which is popped only after this returns.
    std::lock_guard lock(sendMutex_);
    write_frame_locked(kOpPong, payload.data(), static_cast<uint32_t>(payload.size()),
                       "WebSocketClientC::writeHeader -> SendData -> SOCKET_ERROR");
    return;
  }
  if (onMessage) onMessage(c);
}

void TcpWebSocketClient::on_peer_closed(Client& client) {
  auto& c = static_cast<WebSocketClientC&>(client);
  // Only a close frame is answered; send_before_close writes directly because the socket is closed
  // right after.
  if (c.frame().opcode != kOpClose) return;
  // Echo the status code (the first two payload bytes), or nothing.
  const std::string_view payload = c.payload();
  const std::string_view code = payload.size() >= 2 ? payload.substr(0, 2) : std::string_view();
  const std::string frame = WebSocketClientC::BuildFrame(kOpClose, code, static_cast<uint32_t>(std::rand()));
  if (!send_before_close(client, frame, std::chrono::milliseconds(200)))
    log::Warning("WebSocketClientC: the close frame could not be answered");
}

}  // namespace io::src
