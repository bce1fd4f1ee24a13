#pragma once
// The WebSocket link over the completion-driven TCP client: parses a ws://
// URL, sends the opening handshake, checks the answer, answers pings and
// sends masked text frames. The owner drives it with run_once() and reacts in
// the callbacks, which all run on the owner's thread.

#include <functional>
#include <string>
#include <string_view>

#include "net/tcp_iocp_client.h"
#include "net/websocket_client.h"

namespace io::src {

struct Url {
  std::string scheme;
  std::string host;
  std::string port;  // empty: the default port
  std::string path = "/";
  std::string query;
};

Url ParseUrl(std::string_view text);

// 24 characters: Base64 of 16 characters drawn from a shuffled alphabet.
std::string MakeWebSocketKey();

// The opening handshake request for a URL and key.
std::string HandshakeRequest(const Url& url, std::string_view key);

class TcpWebSocketClient : public TcpIocpClient {
 public:
  TcpWebSocketClient(uint32_t sendSize, uint32_t recvSize);
  ~TcpWebSocketClient() override;

  // Connects, starts the handshake; false when the connection fails.
  bool connect_url(const std::string& url);
  // Queues one masked text frame: the payload size, or -1. Any thread.
  int write_text(const char* bytes, uint32_t n);

  void on_message(Client& client) override;
  std::unique_ptr<Client> create_client(int sockfd) override;

  WebSocketClientC* ws() { return static_cast<WebSocketClientC*>(client()); }
  const Url& url() const { return url_; }
  const std::string& key() const { return key_; }

  std::function<void()> onConnect;
  std::function<void()> onOpen;
  std::function<void(WebSocketClientC&)> onMessage;
  std::function<void()> onClose;  // the handshake was refused

 private:
  int write_frame_locked(int opcode, const char* bytes, uint32_t n, const char* refusal);
  // The gateway's close frame is answered with one (echoing its status
  // code), so it sees a clean close rather than an abnormal one.
  void on_peer_closed(Client& client) override;
  Url url_;
  std::string key_;
};

}  // namespace io::src
