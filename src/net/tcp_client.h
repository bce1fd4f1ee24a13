#pragma once
// A TCP client that owns at most one connection (`Client`) at a time. It
// resolves a host, connects to the first address that accepts and keeps the
// connection's buffers. Subclasses supply the I/O loop (`run_once`) and the
// message handler.
//
// Threads: `connect`, `close` and `run_once` belong to the owner thread.
// `append` may be called from any thread; one lock serialises every change to
// the send buffer, so frames from two threads never interleave.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "net/client.h"

namespace io::src {

class TcpClient {
 public:
  TcpClient(uint32_t sendSize, uint32_t recvSize);
  virtual ~TcpClient();
  TcpClient(const TcpClient&) = delete;
  TcpClient& operator=(const TcpClient&) = delete;

  virtual void close();
  // Posts pending I/O, waits up to timeoutMs for completions and dispatches
  // complete messages. True while the connection is healthy.
  virtual bool run_once(int timeoutMs) = 0;
  // Called once per complete message at the front of the client's buffer.
  virtual void on_message(Client& client) = 0;
  virtual std::unique_ptr<Client> create_client(int sockfd);
  virtual bool register_with_port(Client&) { return true; }
  virtual void on_connect() {}
  // Called with the send lock held after bytes were queued.
  virtual void on_queued() {}
  // Ends a wait of run_once() early. Any thread.
  virtual void wake() {}

  // 0 on success or when already connected; a resolver error code or -1.
  // Each address gets the connect timeout to accept.
  int connect(const char* host, const char* port);
  // Queues bytes for sending: n, or -1 when they do not fit (nothing queued).
  int append(const void* bytes, uint32_t n);
  // Bytes queued and not yet handed to the socket. Any thread.
  uint32_t queued_bytes();

  bool connected() const { return connected_; }
  Client* client() { return client_.get(); }
  int family() const { return family_; }
  void set_interface_name(std::string name) { interfaceName_ = std::move(name); }
  // A host that drops the connection request would otherwise hold connect()
  // (and the program's shutdown) for the kernel's two minutes of retries.
  static constexpr int kDefaultConnectTimeoutMs = 3000;
  void set_connect_timeout(int ms) { connectTimeoutMs_ = ms; }
  uint32_t send_size() const { return sendSize_; }
  uint32_t recv_size() const { return recvSize_; }

 protected:
  // Releases the client; the caller holds sendMutex_.
  void destroy_client_locked();

  std::mutex sendMutex_;
  std::unique_ptr<Client> client_;
  std::atomic<bool> connected_{false};

 private:
  int family_ = 0;
  std::string interfaceName_;
  int connectTimeoutMs_ = kDefaultConnectTimeoutMs;
  uint32_t sendSize_;
  uint32_t recvSize_;
};

}  // namespace io::src
