/*
 * Decrypts the older encrypted group files, either streaming from a path or from bytes already in
 * memory. Both entry points take the 16-byte IV off the front and pass the rest to one Decrypt
 * template through a reader lambda that fills one chunk per call. Key derivation, init, the
 * updates and the final step are therefore written only once. Every failure goes through Fail,
 * which prints its line and returns the step reached with empty plaintext, so a caller gets either
 * all of the text or none of it.
 */
#include "macro/decrypt_file.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <array>
#include <cstdio>
#include <memory>

namespace pelmora::macro {

namespace {

constexpr size_t kIvBytes = 16;
constexpr size_t kChunk = 40960 + 32;

// These deleters let unique_ptr free the context and close the file on every early return.
struct CtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
struct FileClose {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

DecryptResult Fail(DecryptStep step, std::ostream& console, const std::string& text) {
  console << text << '\n';
  console.flush();
  return DecryptResult{step, {}};
}

// Decrypts what `read` hands out chunk by chunk after the IV; `read` returns
// 1 for a chunk, 0 at the end and -1 when the input is over the size limit.
template <typename Reader>
DecryptResult Decrypt(const std::array<unsigned char, kIvBytes>& iv, std::string_view password,
                      std::ostream& console, Reader read) {
  // The key comes from one SHA-256 round with no salt; the IV derived alongside it is discarded
  // because the file supplies its own.
  std::array<unsigned char, 32> key{};
  std::array<unsigned char, 16> unusedIv{};
  EVP_BytesToKey(EVP_aes_256_cbc(), EVP_sha256(), nullptr, reinterpret_cast<const unsigned char*>(password.data()),
                 static_cast<int>(password.size()), 1, key.data(), unusedIv.data());
  std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
  if (!ctx) {
    OPENSSL_cleanse(key.data(), key.size());
    return Fail(DecryptStep::kContext, console, "\u65E0\u6CD5\u521B\u5EFA\u89E3\u5BC6\u4E0A\u4E0B\u6587");
  }
  int initOk = EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key.data(), iv.data());
  OPENSSL_cleanse(key.data(), key.size());
  if (initOk != 1) {
    return Fail(DecryptStep::kInit, console, "\u65E0\u6CD5\u8BBE\u7F6E\u89E3\u5BC6\u7B97\u6CD5\u548C\u5BC6\u94A5");
  }
  DecryptResult result;
  std::string chunk;
  std::string out;
  for (int got; (got = read(chunk)) != 0;) {
    if (got < 0) return Fail(DecryptStep::kUpdate, console, "\u65E0\u6CD5\u89E3\u5BC6\u8F93\u5165\u6570\u636E");
    // CBC may release a block held back from the previous call, so one update can emit up to 16
    // bytes more than its input.
    out.resize(chunk.size() + 16);
    int n = 0;
    if (EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &n,
                          reinterpret_cast<const unsigned char*>(chunk.data()), static_cast<int>(chunk.size())) != 1) {
      return Fail(DecryptStep::kUpdate, console, "\u65E0\u6CD5\u89E3\u5BC6\u8F93\u5165\u6570\u636E");
    }
    result.plaintext.append(out.data(), static_cast<size_t>(n));
  }
  out.resize(32);
  int n = 0;
  // Padding is checked only here, so a wrong key usually passes every update and fails at this
  // step.
  if (EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &n) != 1) {
    return Fail(DecryptStep::kFinal, console, "\u65E0\u6CD5\u5B8C\u6210\u89E3\u5BC6");
  }
  result.plaintext.append(out.data(), static_cast<size_t>(n));
  return result;
}

DecryptResult TooLarge(std::ostream& console) {
  return Fail(DecryptStep::kUpdate, console, "\u65E0\u6CD5\u89E3\u5BC6\u8F93\u5165\u6570\u636E");
}

}  // namespace

DecryptResult DecryptFile(const std::string& path, std::string_view password, std::ostream& console) {
  std::unique_ptr<std::FILE, FileClose> file(std::fopen(path.c_str(), "rb"));
  if (!file) return Fail(DecryptStep::kOpen, console, "\u65E0\u6CD5\u6253\u5F00\u8F93\u5165\u6587\u4EF6\uFF1A" + path);
  std::array<unsigned char, kIvBytes> iv{};
  // A file shorter than the IV leaves the rest zero; it then fails at the end.
  size_t total = std::fread(iv.data(), 1, iv.size(), file.get());
  // total already counts the IV, so the limit covers the whole file; it is tested before the end
  // check, so even the last read can report -1.
  return Decrypt(iv, password, console, [&](std::string& chunk) {
    chunk.resize(kChunk);
    size_t n = std::fread(chunk.data(), 1, chunk.size(), file.get());
    chunk.resize(n);
    total += n;
    if (total > kMaxEncryptedFileBytes) return -1;
    return n > 0 ? 1 : 0;
  });
}

DecryptResult DecryptBytes(std::string_view file, std::string_view password, std::ostream& console) {
  // Here the full size is known, so the limit is checked before anything is decrypted.
  if (file.size() > kMaxEncryptedFileBytes) return TooLarge(console);
  std::array<unsigned char, kIvBytes> iv{};
  size_t head = std::min(file.size(), kIvBytes);
  std::copy(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(head), iv.begin());
  std::string_view rest = file.substr(head);
  return Decrypt(iv, password, console, [&](std::string& chunk) {
    // Input no longer than the IV reaches the final step with no update and fails there.
    if (rest.empty()) return 0;
    chunk.assign(rest.substr(0, kChunk));
    rest.remove_prefix(chunk.size());
    return 1;
  });
}

}  // namespace pelmora::macro
