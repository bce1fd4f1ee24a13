#pragma once
// Encrypted group files: bytes 0-15 are the AES initialisation vector, the
// rest is the AES-256-CBC ciphertext (PKCS#7 padding). The key is
// EVP_BytesToKey(AES-256-CBC, SHA-256, no salt, one iteration) over the
// password's bytes; only the key is taken from it.

#include <cstddef>
#include <iostream>
#include <string>
#include <string_view>

namespace pelmora::macro {

// Encrypted files above this size are refused before anything is decrypted.
inline constexpr size_t kMaxEncryptedFileBytes = 64u << 20;

enum class DecryptStep {
  kOk,
  kOpen,     // "无法打开输入文件：" + path
  kContext,  // "无法创建解密上下文"
  kInit,     // "无法设置解密算法和密钥"
  kUpdate,   // "无法解密输入数据" (also a file over the size limit)
  kFinal,    // "无法完成解密": a wrong password or a damaged file ends here
};

struct DecryptResult {
  DecryptStep step = DecryptStep::kOk;
  std::string plaintext;
  bool ok() const { return step == DecryptStep::kOk; }
};

// Each failure writes its one-line text to `console`.
DecryptResult DecryptFile(const std::string& path, std::string_view password, std::ostream& console = std::cout);
// The same on the file's bytes already in memory.
DecryptResult DecryptBytes(std::string_view file, std::string_view password, std::ostream& console = std::cout);

}  // namespace pelmora::macro
