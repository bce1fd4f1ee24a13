// WebSocket frame parsing and unmasking, fed in pieces.

#include <cstdint>
#include <cstring>

#include "net/websocket_client.h"
#include "../support/quiet_log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const pelmora::fuzz::QuietLog quiet;
  if (size == 0) return 0;
  // The first byte picks the piece size, 1 to 128 bytes (0x85 gives 1 + 133 % 128 = 6); the bytes
  // after it are the stream.
  const size_t chunk = 1 + data[0] % 128;
  io::src::WebSocketClientC c(-1, 4096, 64, 0);
  c.set_state(io::src::kStateOpen);
  for (size_t at = 1; at < size && c.state() != io::src::kStateClosed;) {
    // Each piece is also capped by the room left in the receive buffer, so a full buffer holding
    // no whole message stops the run.
    const uint32_t n = static_cast<uint32_t>(std::min({chunk, size - at, size_t(c.recv_free())}));
    if (n == 0) break;
    std::memcpy(c.recv_tail(), data + at, n);
    c.commit_received(n);
    at += n;
    while (c.has_message()) {
      const auto payload = c.payload();
      // The payload must lie inside the bytes held.
      if (payload.data() + payload.size() > reinterpret_cast<const char*>(c.recv_data()) + c.recv_length())
        __builtin_trap();
      // Once the client has closed, no further message is popped.
      if (c.state() == io::src::kStateClosed) break;
      c.pop_message();
    }
  }
  return 0;
}
