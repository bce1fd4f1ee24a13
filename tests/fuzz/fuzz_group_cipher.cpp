// Our encrypted group files on arbitrary bytes (password "pw"): nothing but
// an intact file opens, and what opens is exactly the ciphertext's length.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "macro/group_cipher.h"
#include "macro/group_import.h"

using namespace pelmora::macro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view file(reinterpret_cast<const char*>(data), size);
  std::optional<std::string> plain = DecryptGroupCipher(file, "pw");
  if (!plain) return 0;
  if (!IsGroupCipherFile(file) || plain->size() + kGroupCipherHeaderBytes + kGroupCipherTagBytes != size)
    std::abort();
  std::string error;
  ParseGroupText(*plain, error);
  return 0;
}
