// The autostart entry: Exec quoting and the enable/disable results.

#include "app/autostart.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/temp_dir.h"

namespace pelmora::testing {
namespace {

// rfind from position 0 is a prefix test; answers what follows "Exec=" on the first such line, or
// an empty string when none has it.
std::string ExecLine(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("Exec=", 0) == 0) return line.substr(5);
  return {};
}

TEST(Autostart, ExecLineQuotesPathsAsDesktopEntriesRequire) {
  struct Case {
    std::string path;
    bool silent;
    std::string exec;
  };
  // Paths with a space, quote or $ are quoted, an apostrophe is quoted but left as it is, and % is
  // doubled even unquoted; for a"b the quote gets a backslash, and the file format doubles that
  // backslash, giving \\" in the line.
  const Case cases[] = {
      {"/usr/bin/pelmora", false, "/usr/bin/pelmora"},
      {"/usr/bin/pelmora", true, "/usr/bin/pelmora -silent"},
      {"/home/ann/My Apps/pelmora", true, "\"/home/ann/My Apps/pelmora\" -silent"},
      // A quote inside quotes is escaped with a backslash, which the file
      // format escapes once more.
      {"/opt/a\"b/pelmora", false, "\"/opt/a\\\\\"b/pelmora\""},
      {"/opt/$HOME/pelmora", false, "\"/opt/\\\\$HOME/pelmora\""},
      {"/opt/it's/pelmora", false, "\"/opt/it's/pelmora\""},
      {"/opt/100%/pelmora", false, "/opt/100%%/pelmora"},
  };
  for (const auto& c : cases) {
    std::string text = app::AutostartEntryText(c.path, c.silent);
    EXPECT_EQ(ExecLine(text), c.exec) << c.path;
    EXPECT_NE(text.find("[Desktop Entry]\nType=Application\n"), std::string::npos);
  }
}

// Disabling with no entry answers -1, enabling answers 1; the name "Mouse/Tool" becomes the file
// Mouse_Tool.desktop in the same folder, and a second disable after the removal is -1 again.
TEST(Autostart, EnableWritesDisableRemovesAndAMissingEntryIsMinusOne) {
  TempDir dir;
  std::string folder = dir / "autostart";
  EXPECT_EQ(app::SetAutostart(false, "", false, "/usr/bin/pelmora", folder), -1);
  EXPECT_EQ(app::SetAutostart(true, "", true, "/p q/pelmora", folder), 1);
  std::ifstream in(folder + "/pelmora.desktop");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(ExecLine(text.str()), "\"/p q/pelmora\" -silent");
  EXPECT_EQ(app::SetAutostart(true, "Mouse/Tool", false, "/x", folder), 1);  // no folder escape
  EXPECT_TRUE(std::ifstream(folder + "/Mouse_Tool.desktop").good());
  EXPECT_EQ(app::SetAutostart(false, "", false, "/usr/bin/pelmora", folder), 1);
  EXPECT_FALSE(std::ifstream(folder + "/pelmora.desktop").good());
  EXPECT_EQ(app::SetAutostart(false, "", false, "/usr/bin/pelmora", folder), -1);
}

}  // namespace
}  // namespace pelmora::testing
