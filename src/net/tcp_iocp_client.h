#pragma once
// The completion-driven TCP client: one outstanding receive and one
// outstanding send per connection, completions collected on a private Asio
// io_context (the connection's completion port) that only `run_once` runs.

#include <chrono>
#include <memory>
#include <string_view>

#include "net/tcp_client.h"

namespace io::src {

class TcpIocpClient : public TcpClient {
 public:
  TcpIocpClient(uint32_t sendSize, uint32_t recvSize);
  ~TcpIocpClient() override;

  void close() override;
  bool run_once(int timeoutMs) override;
  bool register_with_port(Client& client) override;
  void on_queued() override;
  void wake() override;

 protected:
  // Called when the peer ended the connection cleanly, just before the
  // socket is closed: a last chance to answer (a WebSocket close frame).
  virtual void on_peer_closed(Client& /*c*/) {}
  // Writes what is still queued and then `last` straight to the socket,
  // waiting at most `timeout` for room; true when all of it went out.
  bool send_before_close(Client& c, std::string_view last, std::chrono::milliseconds timeout);

 private:
  struct Port;
  // Completion results: 1 wait again, -1 the connection is gone.
  int on_received(Client& c, int error, size_t n, bool eof);
  int on_sent(Client& c, int error, size_t n);
  void post_send_locked(Client& c);
  void post_receive(Client& c);

  std::unique_ptr<Port> port_;
  int lastResult_ = 0;
};

}  // namespace io::src
