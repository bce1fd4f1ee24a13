#pragma once
// Encrypted group files made with the openssl command line: the key (and,
// unless given, the IV) derived from the password as the program derives
// them, the IV written in front of the ciphertext.

#include <sstream>
#include <string>

#include "platform/atomic_file.h"
#include "support/shell.h"

namespace pelmora::macro::test {

inline std::string HexBytes(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

// A "name=value" line of `openssl enc -P` (the name may be padded: "iv =").
inline std::string PrintedField(const std::string& printed, const std::string& name) {
  std::istringstream lines(printed);
  for (std::string line; std::getline(lines, line);) {
    size_t eq = line.find('=');
    if (eq != std::string::npos && line.substr(0, line.find_first_of(" =")) == name)
      return line.substr(eq + 1);
  }
  return {};
}

// Returns the encrypted file's bytes; `work` is a scratch folder.
inline std::string OpensslEncrypt(const std::string& work, const std::string& plainPath,
                                  const std::string& password, const std::string& ivHex = {}) {
  std::string pw = work + "/openssl-pw", out = work + "/openssl-out";
  platform::WriteFileAtomic(pw, password);
  std::string printed =
      pelmora::testing::RunShell("openssl enc -aes-256-cbc -md sha256 -nosalt -P -pass file:" + pw + " 2>&1")
          .out;
  std::string key = PrintedField(printed, "key"), iv = ivHex.empty() ? PrintedField(printed, "iv") : ivHex;
  pelmora::testing::RunShell("openssl enc -aes-256-cbc -K " + key + " -iv " + iv + " -in '" + plainPath +
                             "' -out " + out);
  std::string cipher;
  if (key.empty() || !platform::ReadFile(out, cipher) || cipher.empty()) return {};
  return HexBytes(iv) + cipher;
}

}  // namespace pelmora::macro::test
