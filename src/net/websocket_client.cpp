/*
 * Frames the client side of a WebSocket connection over the HTTP client's receive buffer.
 * has_message decides on each call whether the front is the HTTP handshake answer or a frame.
 * has_frame parses a frame, unmasks it in place and records it in frame_, and pop_message removes
 * exactly what was parsed. unmasked_ marks the front payload as already unmasked, so repeated
 * calls before a pop never apply the mask twice. BuildFrame, AcceptFor and check_handshake build
 * outgoing frames and verify the handshake answer.
 */
#include "net/websocket_client.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include "log/log.h"

namespace io::src {

namespace log = pelmora::log;

// EVP_EncodeBlock writes 4 characters per started 3-byte group plus a terminating zero; trimming
// to its length leaves 24 characters for 16 bytes.
std::string Base64(const uint8_t* bytes, size_t n) {
  std::string out(4 * ((n + 2) / 3) + 1, '\0');
  const int len = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes, static_cast<int>(n));
  out.resize(len > 0 ? static_cast<size_t>(len) : 0);
  return out;
}

WebSocketClientC::WebSocketClientC(int sockfd, uint32_t recvCapacity, uint32_t sendCapacity, uint32_t maskKey)
    : HttpClientC(sockfd, recvCapacity, sendCapacity), maskKey_(maskKey) {}

bool WebSocketClientC::has_message() {
  // Recorded so pop_message pops the same kind of message that was reported, even if handling it
  // changed the state.
  httpFront_ = state() != kStateOpen;
  if (!httpFront_) return has_frame();
  const bool complete = has_http_message();
  // A response that can never become valid would stall the handshake.
  if (!complete && framing_error()) set_state(kStateClosed);
  return complete;
}

void WebSocketClientC::pop_message() {
  // The handshake answer is popped as HTTP even though handling it has
  // just opened the link.
  if (httpFront_) {
    pop_http_message();
    return;
  }
  // Capped at what is held, because a close frame may be reported before all of it arrived.
  const uint64_t total = frame_.headerSize + frame_.length;
  consume_received(total > recv_length() ? recv_length() : static_cast<uint32_t>(total));
  frame_ = FrameHeader{};
  unmasked_ = false;
  note_popped();
}

bool WebSocketClientC::has_frame() {
  const uint32_t held = recv_length();
  if (held < 2) return false;
  const uint8_t* p = recv_data();
  FrameHeader h;
  h.fin = (p[0] & 0x80) != 0;
  h.opcode = p[0] & 0x0F;
  h.mask = (p[1] & 0x80) != 0;
  h.lengthCode = p[1] & 0x7F;
  // A masked frame with length code 126 needs 2 + 4 + 2 = 8 header bytes.
  h.headerSize = 2 + (h.mask ? 4 : 0) + (h.lengthCode == 126 ? 2 : h.lengthCode == 127 ? 8 : 0);
  if (h.opcode == kOpClose) {
    // The peer is done: report the close at once, whatever follows.
    set_state(kStateClosed);
    h.length = 0;
    // The length is taken only when the code is below 126 and the whole payload is held; otherwise
    // the close is reported with an empty payload.
    if (held >= h.headerSize) {
      // Control frames carry at most 125 bytes.
      const uint64_t len = h.lengthCode;
      if (h.lengthCode < 126 && held >= h.headerSize + len) h.length = len;
      if (h.length > 0 && h.mask) {
        // The key is always the last 4 header bytes, whatever the length form.
        for (int i = 0; i < 4; ++i) h.key[i] = p[h.headerSize - 4 + i];
      }
    }
    if (!unmasked_ && h.mask && h.length > 0) {
      uint8_t* d = recv_data() + h.headerSize;
      for (uint64_t i = 0; i < h.length; ++i) d[i] ^= h.key[i % 4];
    }
    unmasked_ = true;
    frame_ = h;
    // Capped so pop_message never removes more than arrived.
    if (held < h.headerSize) frame_.headerSize = held;
    return true;
  }
  if (held < h.headerSize) return false;
  size_t at = 2;
  if (h.lengthCode == 126) {
    h.length = (uint64_t(p[2]) << 8) | p[3];
    at = 4;
  } else if (h.lengthCode == 127) {
    h.length = 0;
    for (int i = 0; i < 8; ++i) h.length = (h.length << 8) | p[2 + i];
    at = 10;
  } else {
    h.length = h.lengthCode;
  }
  // One byte of the buffer is kept for the terminating zero.
  if (h.length > uint64_t(recv_capacity() - 1) - h.headerSize) {
    log::Error("WebSocketClientC::hasMsgWS -> _wsh.header_size + _wsh.len > _recvBuff.buffSize()");
    set_state(kStateClosed);
    return false;
  }
  if (held < h.headerSize + h.length) return false;
  if (h.mask) {
    // at points just past the length field, where the key begins.
    for (int i = 0; i < 4; ++i) h.key[i] = p[at + i];
    if (!unmasked_) {
      uint8_t* d = recv_data() + h.headerSize;
      for (uint64_t i = 0; i < h.length; ++i) d[i] ^= h.key[i % 4];
    }
  }
  unmasked_ = true;
  frame_ = h;
  return true;
}

std::string_view WebSocketClientC::payload() const {
  return std::string_view(reinterpret_cast<const char*>(recv_data()) + frame_.headerSize,
                          static_cast<size_t>(frame_.length));
}

// FIN and the mask bit are always set, and the length uses the shortest form: 300 bytes give code
// 126, then 0x01 0x2C. The key is written low byte first and XORed over the payload by position
// modulo 4.
std::string WebSocketClientC::BuildFrame(int opcode, std::string_view payload, uint32_t maskKey) {
  std::string out;
  out.reserve(payload.size() + 14);
  out.push_back(static_cast<char>(0x80 | (opcode & 0x0F)));
  const uint64_t n = payload.size();
  if (n <= 125) {
    out.push_back(static_cast<char>(0x80 | n));
  } else if (n <= 0xFFFF) {
    out.push_back(static_cast<char>(0x80 | 126));
    out.push_back(static_cast<char>(n >> 8));
    out.push_back(static_cast<char>(n & 0xFF));
  } else {
    out.push_back(static_cast<char>(0x80 | 127));
    for (int i = 7; i >= 0; --i) out.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
  }
  const uint8_t key[4] = {uint8_t(maskKey), uint8_t(maskKey >> 8), uint8_t(maskKey >> 16),
                          uint8_t(maskKey >> 24)};
  out.append(reinterpret_cast<const char*>(key), 4);
  const size_t start = out.size();
  out.append(payload);
  for (size_t i = 0; i < n; ++i) out[start + i] = static_cast<char>(out[start + i] ^ key[i % 4]);
  return out;
}

// The key plus the fixed string is hashed with SHA-1, and the 20-byte digest is Base64-encoded; a
// hashing failure gives an empty string, which check_handshake refuses.
std::string WebSocketClientC::AcceptFor(std::string_view key) {
  std::string text(key);
  text += "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  uint8_t digest[SHA_DIGEST_LENGTH];
  unsigned int len = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &len, EVP_sha1(), nullptr) != 1 ||
      len != SHA_DIGEST_LENGTH)
    return {};
  return Base64(digest, len);
}

// Upgrade must equal "websocket" exactly, and Sec-WebSocket-Accept must equal AcceptFor(key).
bool WebSocketClientC::check_handshake(std::string_view key) const {
  const auto& h = headers();
  auto upgrade = h.find("Upgrade");
  if (upgrade == h.end() || upgrade->second != "websocket") {
    log::Error("WebSocketClientC::handshake, not found Upgrade:websocket");
    return false;
  }
  auto accept = h.find("Sec-WebSocket-Accept");
  if (accept == h.end()) {
    log::Error("WebSocketClientC::handshake, not found Sec-WebSocket-Key");
    return false;
  }
  const std::string expected = AcceptFor(key);
  if (expected.empty() || expected != accept->second) {
    log::Error("WebSocketClientC::handshake, cKeyAccept != sKeyAccept!");
    return false;
  }
  return true;
}

}  // namespace io::src
