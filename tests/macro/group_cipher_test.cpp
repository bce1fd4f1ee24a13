// Our encrypted group files: what goes in comes out with the right
// password only; a wrong password, a cut file or any changed byte fail the
// same way and change nothing; the primitives agree with the openssl
// command line and Python's cryptography package.

#include "macro/group_cipher.h"

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>

#include "library_fixture.h"
#include "macro/group_import.h"
#include "support/shell.h"

namespace pelmora::macro::test {
namespace {

constexpr uint32_t kFewIterations = 1000;  // tests only: the files carry their count

std::string Hex(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

TEST(GroupCipher, OnlyTheRightPasswordOpensAnIntactFile) {
  const std::string text = R"({"GrpName":[71],"MacroInfo":[]})";
  auto file = EncryptGroupText(text, "pässwort", kFewIterations);
  ASSERT_TRUE(file);
  EXPECT_TRUE(IsGroupCipherFile(*file));
  EXPECT_EQ(file->size(), kGroupCipherHeaderBytes + text.size() + kGroupCipherTagBytes);
  EXPECT_EQ(DecryptGroupCipher(*file, "pässwort"), text);
  // A fresh salt and nonce every time.
  EXPECT_NE(*EncryptGroupText(text, "pässwort", kFewIterations), *file);

  EXPECT_FALSE(DecryptGroupCipher(*file, "passwort"));
  EXPECT_FALSE(DecryptGroupCipher(*file, ""));
  for (size_t n : {size_t{0}, size_t{8}, kGroupCipherHeaderBytes, file->size() - 1})
    EXPECT_FALSE(DecryptGroupCipher(file->substr(0, n), "pässwort")) << "cut at " << n;
  for (size_t at = 8; at < file->size(); ++at) {
    std::string changed = *file;
    changed[at] = static_cast<char>(changed[at] ^ 0x01);
    EXPECT_FALSE(DecryptGroupCipher(changed, "pässwort")) << "byte " << at;
  }
  // Iteration counts outside the bounds are refused before any work.
  std::string slow = *file;
  slow[9] = '\x7F';
  EXPECT_FALSE(DecryptGroupCipher(slow, "pässwort"));
}

TEST(GroupCipher, AgreesWithOpensslAndPythonCryptography) {
  const std::string text = "{\"GrpName\":[80,101,108]}";
  const std::string password = "open sesame";
  auto file = EncryptGroupText(text, password, kFewIterations);
  ASSERT_TRUE(file);
  const std::string salt = Hex(file->substr(13, 16));
  const std::string nonce = Hex(file->substr(29, 12));
  const std::string header = Hex(file->substr(0, kGroupCipherHeaderBytes));
  const std::string body = Hex(file->substr(kGroupCipherHeaderBytes));
  // The key as the openssl command line derives it.
  auto kdf = pelmora::testing::RunShell(
      "openssl kdf -keylen 32 -kdfopt digest:SHA256 -kdfopt 'pass:" + password + "' -kdfopt hexsalt:" + salt +
      " -kdfopt iter:1000 PBKDF2 2>&1");
  ASSERT_EQ(kdf.status, 0) << kdf.out;
  std::string key;
  for (char c : kdf.out)
    if (std::isxdigit(static_cast<unsigned char>(c))) key += static_cast<char>(std::tolower(c));
  ASSERT_EQ(key.size(), 64u) << kdf.out;
  // AES-256-GCM with the header as associated data, by another implementation.
  auto py = pelmora::testing::RunShell(
      "/usr/bin/python3 -c 'import sys; from cryptography.hazmat.primitives.ciphers.aead import AESGCM; "
      "b=bytes.fromhex; sys.stdout.write(AESGCM(b(\"" + key + "\")).decrypt(b(\"" + nonce + "\"), b(\"" + body +
      "\"), b(\"" + header + "\")).decode())' 2>&1");
  ASSERT_EQ(py.status, 0) << py.out;
  EXPECT_EQ(py.out, text);
}

TEST(GroupCipher, PasswordsAreTriedAsTypedThenInTheLanguagesOldCodePage) {
  EXPECT_EQ(PasswordForms("plain", 0), std::vector<std::string>{"plain"});
  EXPECT_EQ(PasswordForms("\u5BC6\u7801", 0), (std::vector<std::string>{"\u5BC6\u7801", "\xC3\xDC\xC2\xEB"}));
  EXPECT_EQ(PasswordForms("p\u00E4ss", 4), (std::vector<std::string>{"p\u00E4ss", "p\xE4ss"}));
  // Text the old code page cannot hold is tried as typed only.
  EXPECT_EQ(PasswordForms("\u5BC6", 4).size(), 1u);
}

class EncryptedExportTest : public LibraryTest {};

TEST_F(EncryptedExportTest, AnExportedGroupImportsWithItsPasswordAndNothingChangesWithout) {
  lib.Load();
  lib.AddGroup(u"Secret", -1);
  lib.AddMacro(0, -1, u"M");
  ASSERT_TRUE(ExportEncryptedGroup(lib, 0, dir / "g.Macro.Config.Encrypt", "pw", kFewIterations));
  const std::string before = FileText(paths.library);
  std::string bytes = FileText(dir / "g.Macro.Config.Encrypt");
  for (const std::string& bad : {std::string("wrong"), std::string()}) {
    std::ostringstream console;
    auto r = ImportEncryptedGroup(lib, 1, dir / "g.Macro.Config.Encrypt", bad, console);
    EXPECT_EQ(r.status, ImportStatus::kDecryptFailed);
    EXPECT_EQ(console.str(), std::string(kGroupCipherError) + "\n");
  }
  WriteText(dir / "cut.Encrypt", bytes.substr(0, bytes.size() - 3));
  std::ostringstream console;
  EXPECT_EQ(ImportEncryptedGroup(lib, 1, dir / "cut.Encrypt", "pw", console).status, ImportStatus::kDecryptFailed);
  EXPECT_EQ(FileText(paths.library), before);

  auto r = ImportEncryptedGroup(lib, 1, dir / "g.Macro.Config.Encrypt", "pw", console);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(lib.groups()[1].name, u"Secret0");
  EXPECT_EQ(lib.groups()[1].macros[0].name, u"M");
}

}  // namespace
}  // namespace pelmora::macro::test
