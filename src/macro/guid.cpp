/*
 * Produces random version-4 GUID text. NewGuid fills 16 bytes from the system random source, sets
 * the version and variant bits, and passes them to FormatGuid.
 */
#include "macro/guid.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>

#include "log/log.h"

namespace pelmora::macro {

std::string FormatGuid(const std::array<uint8_t, 16>& b) {
  // The 36 characters and the terminator fit in 40.
  char text[40];
  std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                (unsigned{b[0]} << 24) | (unsigned{b[1]} << 16) | (unsigned{b[2]} << 8) | b[3],
                (unsigned{b[4]} << 8) | b[5], (unsigned{b[6]} << 8) | b[7], b[8], b[9], b[10], b[11],
                b[12], b[13], b[14], b[15]);
  return text;
}

std::string NewGuid() {
  std::array<uint8_t, 16> b{};
  size_t got = 0;
  // getrandom may return fewer bytes than asked, so the loop keeps filling from where it stopped.
  // EINTR retries; any other error gives an empty string.
  while (got < b.size()) {
    ssize_t n = getrandom(b.data() + got, b.size() - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      log::Error("generate guid failed!");
      return {};
    }
    got += static_cast<size_t>(n);
  }
  b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return FormatGuid(b);
}

}  // namespace pelmora::macro
