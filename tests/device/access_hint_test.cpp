#include "device/access_hint.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace pelmora::device {
namespace {

namespace fs = std::filesystem;

// The tests run from the build tree, like a developer's pelmora: the rule
// must be named so that the command works from any working folder.
TEST(AccessHintTest, TheRuleOfTheSourceTreeIsNamedByItsFullPath) {
  const fs::path rule = UdevRuleSource();
  EXPECT_TRUE(rule.is_absolute()) << rule;
  EXPECT_TRUE(fs::is_regular_file(rule)) << rule;
  EXPECT_EQ(rule.filename(), kUdevRuleName);

  const std::string command = AccessFixCommand();
  EXPECT_NE(command.find("udevadm trigger"), std::string::npos) << command;
  if (!fs::exists(fs::path("/etc/udev/rules.d") / kUdevRuleName) &&
      !fs::exists(fs::path("/usr/lib/udev/rules.d") / kUdevRuleName) &&
      !fs::exists(fs::path("/lib/udev/rules.d") / kUdevRuleName)) {
    EXPECT_TRUE(command.find("install -m 644 " + rule.string() + " ") != std::string::npos ||
                command.find("install -m 644 '" + rule.string() + "' ") != std::string::npos)
        << command;
  }
}

}  // namespace
}  // namespace pelmora::device
