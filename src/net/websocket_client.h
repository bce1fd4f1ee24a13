#pragma once
// The client end of one RFC 6455 connection: the HTTP answer to the opening
// handshake while handshaking, then frames. Frames are handed on one by one
// (fragments are not reassembled); a masked payload is unmasked in place.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "net/http_client.h"

namespace io::src {

inline constexpr int kOpContinuation = 0;
inline constexpr int kOpText = 1;
inline constexpr int kOpBinary = 2;
inline constexpr int kOpClose = 8;
inline constexpr int kOpPing = 9;
inline constexpr int kOpPong = 10;

struct FrameHeader {
  bool fin = false;
  int opcode = 0;
  bool mask = false;
  int lengthCode = 0;
  uint32_t headerSize = 0;
  uint64_t length = 0;
  std::array<uint8_t, 4> key{};
};

class WebSocketClientC : public HttpClientC {
 public:
  WebSocketClientC(int sockfd, uint32_t recvCapacity, uint32_t sendCapacity, uint32_t maskKey);

  // HTTP framing while handshaking, frames once open.
  bool has_message() override;
  void pop_message() override;
  bool has_frame();

  // The front frame; valid after has_frame() returned true.
  const FrameHeader& frame() const { return frame_; }
  std::string_view payload() const;

  uint32_t mask_key() const { return maskKey_; }

  // One masked frame (FIN set) as it goes on the wire.
  static std::string BuildFrame(int opcode, std::string_view payload, uint32_t maskKey);
  // The accept value a server must answer to `key`.
  static std::string AcceptFor(std::string_view key);
  // Checks the handshake answer against our key; logs why it is refused.
  bool check_handshake(std::string_view key) const;

 private:
  FrameHeader frame_;
  bool unmasked_ = false;
  bool httpFront_ = true;  // the front message is the HTTP answer
  uint32_t maskKey_;
};

// RFC 4648 Base64 with padding.
std::string Base64(const uint8_t* bytes, size_t n);

}  // namespace io::src
