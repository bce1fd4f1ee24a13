/*
 * Writes and reads the PMGROUP encrypted group format, and lists the password byte strings to try.
 * Encryption lays out the header, fills the salt and nonce from the system random source, and
 * derives the key with PBKDF2. It then seals the text with AES-256-GCM, using the whole header as
 * additional data, so a changed iteration count or salt fails the same way as a wrong password.
 * Decryption checks the magic, size, KDF byte and iteration bounds before the costly key
 * derivation, and releases text only after the tag verifies.
 */
#include "macro/group_cipher.h"

#include <iconv.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

#include "log/log.h"

namespace pelmora::macro {

namespace {

constexpr uint8_t kKdfPbkdf2Sha256 = 1;
constexpr size_t kSaltBytes = 16;
constexpr size_t kNonceBytes = 12;
constexpr size_t kKeyBytes = 32;

using Ctx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Wipes the derived key on destruction, so every return path below clears it.
struct Key {
  unsigned char bytes[kKeyBytes];
  ~Key() { OPENSSL_cleanse(bytes, sizeof bytes); }
};

bool Derive(std::string_view password, const unsigned char* salt, uint32_t iterations, Key& key) {
  return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt, kSaltBytes,
                           static_cast<int>(iterations), EVP_sha256(), kKeyBytes, key.bytes) == 1;
}

// Gives a byte pointer into a string at an offset, for the OpenSSL calls.
const unsigned char* U(std::string_view s, size_t at = 0) {
  return reinterpret_cast<const unsigned char*>(s.data()) + at;
}

}  // namespace

// substr stops at the size, so a file shorter than the magic compares unequal instead of being
// read past its end.
bool IsGroupCipherFile(std::string_view bytes) { return bytes.substr(0, kGroupCipherMagic.size()) == kGroupCipherMagic; }

std::optional<std::string> EncryptGroupText(std::string_view plaintext, std::string_view password,
                                            uint32_t iterations) {
  std::string out(kGroupCipherHeaderBytes, '\0');
  out.replace(0, kGroupCipherMagic.size(), kGroupCipherMagic);
  out[8] = static_cast<char>(kKdfPbkdf2Sha256);
  // The count is stored big-endian: 600000 (0x000927C0) is written as 00 09 27 C0.
  for (int i = 0; i < 4; ++i) out[9 + i] = static_cast<char>(iterations >> (24 - 8 * i));
  auto* header = reinterpret_cast<unsigned char*>(out.data());
  // The salt and nonce sit next to each other at bytes 13..40, so one call fills both.
  if (RAND_bytes(header + 13, kSaltBytes + kNonceBytes) != 1) {
    log::Error("macro group encryption: no random bytes");
    return std::nullopt;
  }
  Key key;
  if (!Derive(password, header + 13, iterations, key)) return std::nullopt;
  Ctx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int len = 0;
  // GCM adds no padding, so the ciphertext has the plaintext's length and the tag goes right after
  // it.
  std::string cipher(plaintext.size() + kGroupCipherTagBytes, '\0');
  auto* c = reinterpret_cast<unsigned char*>(cipher.data());
  // The nonce length is set before the key and nonce are given; the first update, with a null
  // output, feeds the 41 header bytes as additional authenticated data.
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.bytes, header + 13 + kSaltBytes) != 1 ||
      EVP_EncryptUpdate(ctx.get(), nullptr, &len, header, kGroupCipherHeaderBytes) != 1 ||
      EVP_EncryptUpdate(ctx.get(), c, &len, U(plaintext), static_cast<int>(plaintext.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), c + len, &len) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kGroupCipherTagBytes, c + plaintext.size()) != 1) {
    log::Error("macro group encryption failed");
    return std::nullopt;
  }
  return out + cipher;
}

std::optional<std::string> DecryptGroupCipher(std::string_view file, std::string_view password) {
  // This size check guarantees that the header and tag are present, so n below cannot wrap.
  if (!IsGroupCipherFile(file) || file.size() < kGroupCipherHeaderBytes + kGroupCipherTagBytes ||
      static_cast<uint8_t>(file[8]) != kKdfPbkdf2Sha256)
    return std::nullopt;
  uint32_t iterations = 0;
  for (int i = 0; i < 4; ++i) iterations = (iterations << 8) | static_cast<uint8_t>(file[9 + i]);
  // Bounding the count before PBKDF2 stops a crafted header from stalling the program or selecting
  // a weak key.
  if (iterations < kGroupCipherMinIterations || iterations > kGroupCipherMaxIterations) return std::nullopt;
  Key key;
  if (!Derive(password, U(file, 13), iterations, key)) return std::nullopt;
  const size_t n = file.size() - kGroupCipherHeaderBytes - kGroupCipherTagBytes;
  std::string plain(n, '\0');
  auto* p = reinterpret_cast<unsigned char*>(plain.data());
  Ctx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int len = 0;
  unsigned char tag[kGroupCipherTagBytes];
  // The tag must be set before the final call, which is where GCM compares it.
  std::copy_n(U(file, kGroupCipherHeaderBytes + n), kGroupCipherTagBytes, tag);
  const bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                  EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1 &&
                  EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.bytes, U(file, 13 + kSaltBytes)) == 1 &&
                  EVP_DecryptUpdate(ctx.get(), nullptr, &len, U(file), kGroupCipherHeaderBytes) == 1 &&
                  EVP_DecryptUpdate(ctx.get(), p, &len, U(file, kGroupCipherHeaderBytes), static_cast<int>(n)) == 1 &&
                  EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kGroupCipherTagBytes, tag) == 1 &&
                  EVP_DecryptFinal_ex(ctx.get(), p + len, &len) == 1;
  if (!ok) {
    // Nothing of an unauthenticated text is handed out.
    OPENSSL_cleanse(plain.data(), plain.size());
    return std::nullopt;
  }
  return plain;
}

namespace {

// The code page the older tools used for a UI language (the language
// indices of the settings; most are Western European).
const char* LegacyCodePage(int languageIndex) {
  // Indices not listed here fall back to CP1252.
  switch (languageIndex) {
    case 0:  // lan_cn
      return "GBK";
    case 19:  // lan_cntw
      return "BIG5";
    case 12:  // lan_jp
      return "CP932";
    case 11:  // lan_kr
      return "CP949";
    case 7:  // lan_ru
      return "CP1251";
    case 8:  // lan_tu
      return "CP1254";
    case 10:  // lan_th
      return "CP874";
    case 13:  // lan_ar
      return "CP1256";
    case 28:  // lan_gr
      return "CP1253";
    case 14:  // lan_pl
    case 15:  // lan_cz
    case 22:  // lan_sl
    case 26:  // lan_hun
      return "CP1250";
    default:
      return "CP1252";
  }
}

std::optional<std::string> Convert(std::string_view utf8, const char* to) {
  iconv_t cd = iconv_open(to, "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  // A character in these code pages is at most two bytes and a UTF-8 character is at least one, so
  // four times the input leaves ample room.
  std::string in(utf8), out(utf8.size() * 4 + 8, '\0');
  char* inp = in.data();
  char* outp = out.data();
  size_t inLeft = in.size(), outLeft = out.size();
  size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
  iconv_close(cd);
  // A character the code page cannot represent fails the whole conversion, and then only the UTF-8
  // form is offered.
  if (r == static_cast<size_t>(-1)) return std::nullopt;
  out.resize(out.size() - outLeft);
  return out;
}

}  // namespace

std::vector<std::string> PasswordForms(std::string_view utf8, int languageIndex) {
  std::vector<std::string> forms{std::string(utf8)};
  // ASCII keeps its bytes in these code pages, so an ASCII password yields one entry.
  if (auto legacy = Convert(utf8, LegacyCodePage(languageIndex)); legacy && *legacy != forms[0])
    forms.push_back(std::move(*legacy));
  return forms;
}

}  // namespace pelmora::macro
