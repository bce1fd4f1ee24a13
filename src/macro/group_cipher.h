#pragma once
// Encrypted macro group files of our own making (".Macro.Config.Encrypt"):
//
//   offset  size  field
//   0       8     magic "PMGROUP\x01" (the last byte is the format version)
//   8       1     key derivation: 1 = PBKDF2-HMAC-SHA256
//   9       4     iteration count, big-endian
//   13      16    salt
//   29      12    AES-256-GCM nonce
//   41      n     ciphertext of the group JSON
//   41+n    16    GCM tag
//
// The 41 header bytes are authenticated with the text. Any other file is
// the older form (decrypt_file.h). A wrong password, a cut or a changed
// byte all fail the same way and yield nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelmora::macro {

inline constexpr std::string_view kGroupCipherMagic{"PMGROUP\x01", 8};
inline constexpr uint32_t kGroupCipherIterations = 600000;
// Bounds a file may ask for: fewer is too weak to have been written by us,
// more would let a file hold the program for minutes.
inline constexpr uint32_t kGroupCipherMinIterations = 1000;
inline constexpr uint32_t kGroupCipherMaxIterations = 10000000;
inline constexpr size_t kGroupCipherHeaderBytes = 41;
inline constexpr size_t kGroupCipherTagBytes = 16;
// The one message for every failure to open a file of this form.
inline constexpr const char* kGroupCipherError = "wrong password or damaged file";

bool IsGroupCipherFile(std::string_view bytes);
// The file's bytes; nullopt only when the system's random source or the
// cipher fails (logged).
std::optional<std::string> EncryptGroupText(std::string_view plaintext, std::string_view password,
                                            uint32_t iterations = kGroupCipherIterations);
// The group text, or nullopt for a wrong password or a damaged file.
std::optional<std::string> DecryptGroupCipher(std::string_view file, std::string_view password);

// Passwords as typed (UTF-8) and as the older tools of a UI language wrote
// them (its legacy code page), in the order to try; one entry when both are
// the same bytes.
std::vector<std::string> PasswordForms(std::string_view utf8, int languageIndex);

}  // namespace pelmora::macro
