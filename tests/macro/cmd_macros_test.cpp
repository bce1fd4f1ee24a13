/*
 * Drives the pelmoractl macros command against a temporary library built from the shipped reset
 * file. It covers list, export by name and by number, plain and encrypted import, and the exit
 * codes of bad calls. Run captures stdout and stderr separately, so checks can read either the
 * printed output or the error text.
 */
#include <gtest/gtest.h>

#include "../../tools/pelmoractl/commands.h"
#include "library_fixture.h"
#include "macro/text.h"
#include "openssl_enc.h"

namespace pelmora::macro::test {
namespace {

class CmdMacrosTest : public LibraryTest {
 protected:
  int Run(std::vector<std::string> args, std::string* out = nullptr) {
    // The command reads and writes the library under dataRoot, which is the fixture's temporary
    // directory.
    ctl::Context ctx;
    ctx.dataRoot = dir.path();
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    int code = ctl::CmdMacros(ctx, args);
    std::string o = ::testing::internal::GetCapturedStdout();
    // Kept in err so a failing assertion can print what the command complained about.
    err = ::testing::internal::GetCapturedStderr();
    if (out) *out = o;
    return code;
  }
  std::string err;
};

TEST_F(CmdMacrosTest, ListExportImport) {
  std::string shipped;
  ASSERT_TRUE(platform::ReadFile(
      std::string(PELMORA_SOURCE_DIR) + "/res/MacroDock/MacroDataReset/macroReset.json", shipped));
  WriteLibraryFile(shipped);

  std::string out;
  ASSERT_EQ(Run({"list"}, &out), ctl::kExitOk);
  EXPECT_NE(out.find("1. Copy/Paste"), std::string::npos) << out;
  EXPECT_NE(out.find("Double click"), std::string::npos) << out;

  ASSERT_EQ(Run({"export", "Copy/Paste", dir / "cp.Macro.Config"}, &out), ctl::kExitOk) << err;
  ASSERT_EQ(Run({"import", dir / "cp.Macro.Config"}, &out), ctl::kExitOk) << err;
  // An import whose group name already exists gets the suffixed name Copy/Paste0 instead of
  // replacing the original.
  EXPECT_NE(out.find("imported \"Copy/Paste0\""), std::string::npos) << out;
  auto lib2 = Reloaded();
  EXPECT_EQ(lib2->groups().back().name, u"Copy/Paste0");
  // The round trip must keep every macro, so the imported copy equals the first group.
  EXPECT_EQ(lib2->groups().back().macros, lib2->groups().front().macros);

  // Encrypted import with the password from a file (its line end is not part of it).
  WriteLibraryFile(shipped);
  ASSERT_TRUE(platform::WriteFileAtomic(dir / "pw", "s3cret\n"));
  // The file is encrypted with the password minus its line end, so a successful import shows that
  // the password reader drops the line end.
  std::string encrypted = OpensslEncrypt(dir.path(), dir / "cp.Macro.Config", "s3cret");
  ASSERT_FALSE(encrypted.empty());
  ASSERT_TRUE(platform::WriteFileAtomic(dir / "cp.Encrypt", encrypted));
  ASSERT_EQ(Run({"import", dir / "cp.Encrypt", "--password-file", dir / "pw"}, &out), ctl::kExitOk) << err;
  // Using the config file's contents as the password must fail and print the decrypt error text
  // checked below.
  EXPECT_EQ(Run({"import", dir / "cp.Encrypt", "--password-file", dir / "cp.Macro.Config"}),
            ctl::kExitFailure);
  EXPECT_NE(err.find("\u65E0\u6CD5\u5B8C\u6210\u89E3\u5BC6"), std::string::npos) << err;

  // Our own encrypted export, and back.
  ASSERT_EQ(Run({"export", "1", dir / "ours.Encrypt", "--encrypt", "--password-file", dir / "pw"}), ctl::kExitOk)
      << err;
  // Decrypting the tool's own encrypted export with a wrong password fails with a message of its
  // own.
  EXPECT_EQ(Run({"import", dir / "ours.Encrypt", "--password-file", dir / "cp.Macro.Config"}), ctl::kExitFailure);
  EXPECT_NE(err.find("wrong password or damaged file"), std::string::npos) << err;
  ASSERT_EQ(Run({"import", dir / "ours.Encrypt", "--password-file", dir / "pw"}, &out), ctl::kExitOk) << err;
  EXPECT_NE(out.find("imported \"Copy/Paste"), std::string::npos) << out;

  // Malformed calls (no subcommand, an extra argument, --password without a value) give
  // kExitUsage. Well-formed calls on an absent name or file, or on a file that is not an export,
  // give kExitFailure.
  struct Bad {
    std::vector<std::string> args;
    int code;
  } bad[] = {
      {{}, ctl::kExitUsage},
      {{"list", "extra"}, ctl::kExitUsage},
      {{"export", "nope", dir / "x"}, ctl::kExitFailure},
      {{"import", dir / "absent"}, ctl::kExitFailure},
      {{"import", dir / "pw"}, ctl::kExitFailure},
      {{"import", dir / "cp.Encrypt", "--password"}, ctl::kExitUsage},
  };
  // The first argument labels the failing row.
  for (const Bad& b : bad) EXPECT_EQ(Run(b.args), b.code) << (b.args.empty() ? "" : b.args[0]);
}

}  // namespace
}  // namespace pelmora::macro::test
