#pragma once
// The completion-driven TCP client: one outstanding receive and one
// outstanding send per connection, completions collected on a private Asio
// io_context (the connection's completion port) that only `run_once` runs.

#include <memory>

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
