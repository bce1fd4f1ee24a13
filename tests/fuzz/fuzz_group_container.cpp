// The encrypted group container with a fixed password. The input is a group
// file's plaintext: it is encrypted as an export would be (IV from the
// input's first 16 bytes), then decrypted whole, cut short and with one byte
// changed, from memory and from a file. A whole container gives back exactly
// its plaintext; a container that is not whole blocks fails with a console
// line; whatever decrypts is a group file for the same parser as plain ones.

#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "macro/decrypt_file.h"
#include "macro/group_import.h"
#include "macro/text.h"
#include "support/input_file.h"

using namespace pelmora::macro;

namespace {

constexpr const char* kPassword = "fuzz-password";
constexpr size_t kIv = 16;

void Check(bool ok) {
  if (!ok) std::abort();
}

struct CtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

std::string Encrypt(std::string_view iv, std::string_view plain) {
  std::array<unsigned char, 32> key{};
  std::array<unsigned char, 16> unused{};
  EVP_BytesToKey(EVP_aes_256_cbc(), EVP_sha256(), nullptr, reinterpret_cast<const unsigned char*>(kPassword),
                 static_cast<int>(std::char_traits<char>::length(kPassword)), 1, key.data(), unused.data());
  std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
  Check(ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key.data(),
                                  reinterpret_cast<const unsigned char*>(iv.data())) == 1);
  std::string out(iv);
  std::string body(plain.size() + 32, '\0');
  int n = 0, m = 0;
  Check(EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(body.data()), &n,
                          reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size())) == 1);
  Check(EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(body.data()) + n, &m) == 1);
  body.resize(static_cast<size_t>(n + m));
  return out + body;
}

// Decrypts from memory and from a file: both say the same.
DecryptResult Decrypt(const std::string& container) {
  std::ostringstream console, fileConsole;
  DecryptResult memory = DecryptBytes(container, kPassword, console);
  // Every failure says why on the console; a success says nothing.
  Check(memory.ok() == console.str().empty());
  Check(memory.ok() || memory.plaintext.empty());
  const std::string path = pelmora::fuzz::WriteInput("group.Macro.Config.Encrypt", container);
  DecryptResult file = DecryptFile(path, kPassword, fileConsole);
  Check(file.step == memory.step && file.plaintext == memory.plaintext && fileConsole.str() == console.str());
  return memory;
}

void Parse(const std::string& plain) {
  std::string error;
  std::optional<MacroGroup> group = ParseGroupText(plain, error);
  if (!group) return;
  Check(group->name.size() <= kMaxImportedNameUnits);
  for (const MacroEntry& m : group->macros) Check(m.name.size() <= kMaxImportedNameUnits && m.record.num <= kMaxEvents);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kIv + 2) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string_view iv = input.substr(0, kIv);
  const uint8_t cutByte = data[kIv], flipByte = data[kIv + 1];
  const std::string plain(input.substr(kIv + 2));
  const std::string container = Encrypt(iv, plain);

  const DecryptResult whole = Decrypt(container);
  Check(whole.ok() && whole.plaintext == plain);
  Parse(whole.plaintext);

  // Cut short: never the whole plaintext; a cut inside a block always fails;
  // a cut at a block end may pass the padding check by chance, and then
  // gives a beginning of the plaintext.
  const size_t cut = cutByte * container.size() / 256;
  const DecryptResult shortened = Decrypt(container.substr(0, cut));
  if (cut < 2 * kIv || (cut - kIv) % kIv != 0) Check(!shortened.ok());
  if (shortened.ok()) Check(plain.compare(0, shortened.plaintext.size(), shortened.plaintext) == 0);
  Parse(shortened.plaintext);

  // One byte changed: the damage may or may not reach the padding.
  std::string damaged = container;
  damaged[(flipByte * 7u) % damaged.size()] ^= static_cast<char>(1 + flipByte % 255);
  const DecryptResult changed = Decrypt(damaged);
  if (changed.ok()) Check(changed.plaintext.size() + kIv < container.size());
  Parse(changed.plaintext);
  return 0;
}
