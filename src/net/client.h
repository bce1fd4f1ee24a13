#pragma once
// One TCP connection's buffers and message framing. The receive buffer holds
// what arrived and not yet consumed; the send buffer holds what waits to go
// out. Both are allocated once, one byte larger than their capacity so that a
// terminating zero can always follow the data.

#include <atomic>
#include <cstdint>
#include <memory>

namespace io::src {

// Connection states used by the WebSocket layer.
inline constexpr int kStateCreated = 10;
inline constexpr int kStateHandshaking = 11;
inline constexpr int kStateOpen = 12;
inline constexpr int kStateClosed = 13;

// The send length at which the full-buffer counter is bumped even though the
// append fitted: a sign that the peer does not drain what we send.
inline constexpr uint32_t kFullMark = 102400;

class Client {
 public:
  Client(int sockfd, uint32_t recvCapacity, uint32_t sendCapacity);
  virtual ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Framing: is a complete message at the front of the receive buffer?
  // Default: a 16-bit little-endian length (header included) in the first
  // two bytes, at least 4 bytes held.
  virtual bool has_message();
  // Removes the front message.
  virtual void pop_message();
  virtual void on_idle() {}

  uint32_t id() const { return id_; }
  int sockfd() const { return sockfd_; }
  void set_sockfd(int fd) { sockfd_ = fd; }
  int state() const { return state_; }
  void set_state(int s) { state_ = s; }

  // Send buffer. Returns n, or -1 (nothing copied, counted) when it does not fit.
  int append(const void* bytes, uint32_t n);
  uint8_t* send_data() { return send_.get(); }
  uint32_t send_length() const { return sendLen_; }
  uint32_t send_capacity() const { return sendCap_; }
  uint32_t send_free() const { return sendCap_ - sendLen_; }
  // Drops the first n sent bytes; false (nothing changed) when n > length.
  bool consume_sent(uint32_t n);

  // Receive buffer.
  uint8_t* recv_data() { return recv_.get(); }
  const uint8_t* recv_data() const { return recv_.get(); }
  uint32_t recv_length() const { return recvLen_; }
  uint32_t recv_capacity() const { return recvCap_; }
  // Space a receive may fill: one byte stays for the terminating zero.
  uint32_t recv_free() const { return recvCap_ - recvLen_ - 1; }
  uint8_t* recv_tail() { return recv_.get() + recvLen_; }
  // Accounts n received bytes; false (data dropped) when they do not fit.
  bool commit_received(uint32_t n);
  // Removes the first n bytes, moving the rest to the front.
  void consume_received(uint32_t n);

  int full_count() const { return fullCount_; }
  void count_full() { ++fullCount_; }
  int pending_count() const { return pendingCount_; }
  void set_pending_count(int n) { pendingCount_ = n; }

  // Outstanding-operation flags of the transport.
  bool recv_posted = false;
  bool send_posted = false;

 protected:
  void note_popped() {
    if (pendingCount_ > 0) --pendingCount_;
  }

 private:
  static std::atomic<uint32_t> nextId_;
  uint32_t id_;
  int sockfd_;
  int state_ = kStateCreated;
  std::unique_ptr<uint8_t[]> recv_;
  std::unique_ptr<uint8_t[]> send_;
  uint32_t recvCap_;
  uint32_t sendCap_;
  uint32_t recvLen_ = 0;
  uint32_t sendLen_ = 0;
  int fullCount_ = 0;
  int pendingCount_ = 0;
};

}  // namespace io::src
