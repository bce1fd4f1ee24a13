// The HTTP answer framing of the WebSocket handshake, fed in pieces.

#include <cstdint>
#include <cstring>

#include "net/websocket_client.h"
#include "../support/quiet_log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const pelmora::fuzz::QuietLog quiet;
  if (size == 0) return 0;
  // The first byte picks the piece size, 1 to 64 bytes (0x41 gives 1 + 65 % 64 = 2); the bytes
  // after it are the answer.
  const size_t chunk = 1 + data[0] % 64;
  io::src::WebSocketClientC c(-1, 2048, 64, 0);
  c.set_state(io::src::kStateHandshaking);
  for (size_t at = 1; at < size && c.state() != io::src::kStateClosed;) {
    // A zero here means the buffer is full without a whole answer, which ends the run.
    const uint32_t n = static_cast<uint32_t>(std::min({chunk, size - at, size_t(c.recv_free())}));
    if (n == 0) break;
    std::memcpy(c.recv_tail(), data + at, n);
    c.commit_received(n);
    at += n;
    while (c.state() == io::src::kStateHandshaking && c.has_message()) {
      if (c.header_length() + c.content_length() > c.recv_length()) __builtin_trap();
      (void)c.headers().at("ResponseLine");
      c.pop_message();
    }
  }
  return 0;
}
