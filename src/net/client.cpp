/*
 * Implements Client's buffers. Each connection takes an id from a process-wide atomic counter.
 * Both buffers keep a zero byte after their data after every change, which the extra allocated
 * byte allows. The default framing reads a 16-bit little-endian length at the front. pop_message
 * removes that many bytes and lowers the pending count.
 */
#include "net/client.h"

#include <cstring>

namespace io::src {

std::atomic<uint32_t> Client::nextId_{0};

Client::Client(int sockfd, uint32_t recvCapacity, uint32_t sendCapacity)
    : id_(nextId_++),
      sockfd_(sockfd),
      recv_(new uint8_t[recvCapacity + 1]),
      send_(new uint8_t[sendCapacity + 1]),
      recvCap_(recvCapacity),
      sendCap_(sendCapacity) {
  recv_[0] = 0;
  send_[0] = 0;
}

Client::~Client() = default;

bool Client::has_message() {
  if (recvLen_ < 4) return false;
  // Bytes 0x10 0x00 give 16, so the message is complete once 16 bytes are held. A length under 4
  // counts as complete at once.
  const uint32_t len = recv_[0] | (uint32_t(recv_[1]) << 8);
  return recvLen_ >= len;
}

void Client::pop_message() {
  if (recvLen_ < 2) return;
  uint32_t len = recv_[0] | (uint32_t(recv_[1]) << 8);
  // A zero length would never advance; treat it as the bare header.
  if (len < 4) len = 4;
  consume_received(len);
  note_popped();
}

int Client::append(const void* bytes, uint32_t n) {
  // Compared against the free space rather than sendLen_ + n, so the sum cannot wrap.
  if (n > sendCap_ - sendLen_) {
    ++fullCount_;
    return -1;
  }
  if (n > 0) std::memcpy(send_.get() + sendLen_, bytes, n);
  sendLen_ += n;
  send_[sendLen_] = 0;
  // Counts only when the length lands exactly on kFullMark.
  if (sendLen_ == kFullMark) ++fullCount_;
  return static_cast<int>(n);
}

bool Client::consume_sent(uint32_t n) {
  if (n > sendLen_) return false;
  // memmove because the source and destination overlap.
  std::memmove(send_.get(), send_.get() + n, sendLen_ - n);
  sendLen_ -= n;
  send_[sendLen_] = 0;
  return true;
}

bool Client::commit_received(uint32_t n) {
  // Filling to exactly recvCap_ is allowed; the extra allocated byte still holds the zero.
  if (n > recvCap_ - recvLen_) return false;
  recvLen_ += n;
  recv_[recvLen_] = 0;
  return true;
}

void Client::consume_received(uint32_t n) {
  if (n > recvLen_) n = recvLen_;
  std::memmove(recv_.get(), recv_.get() + n, recvLen_ - n);
  recvLen_ -= n;
  recv_[recvLen_] = 0;
}

}  // namespace io::src
