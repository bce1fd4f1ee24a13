// Our encrypted group files on arbitrary bytes (password "pw"): nothing but
// an intact file opens, and what opens is exactly the ciphertext's length.
// Inputs asking for more than the fewest key derivation rounds a file may
// ask for are left out: they take the same path, seconds longer. Even so
// the derivation (1000 rounds of HMAC-SHA256) bounds the speed to a few
// hundred inputs a second.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "macro/group_cipher.h"
#include "macro/group_import.h"

using namespace pelmora::macro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view file(reinterpret_cast<const char*>(data), size);
  if (size >= 13) {
    const uint32_t rounds = uint32_t{data[9]} << 24 | uint32_t{data[10]} << 16 | uint32_t{data[11]} << 8 | data[12];
    if (rounds > kGroupCipherMinIterations && rounds <= kGroupCipherMaxIterations) return 0;
  }
  std::optional<std::string> plain = DecryptGroupCipher(file, "pw");
  if (!plain) return 0;
  if (!IsGroupCipherFile(file) || plain->size() + kGroupCipherHeaderBytes + kGroupCipherTagBytes != size)
    std::abort();
  std::string error;
  ParseGroupText(*plain, error);
  return 0;
}
