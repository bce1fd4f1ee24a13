// The link's settings: the shipped defaults and a missing key.

#include <gtest/gtest.h>

#include "log_capture.h"
#include "net/link_settings.h"
#include "platform/atomic_file.h"
#include "support/temp_dir.h"

using namespace io::src;

// Reads the repository's shipped Set.ini. The gateway URL is logged as read, but the key must
// never reach the log.
TEST(LinkSettings, ShippedSetIniHoldsTheGatewayAndKey) {
  pelmora::testing::LogCapture log;
  const LinkSettings s =
      LoadLinkSettings(pelmora::platform::Ini(std::string(PELMORA_SOURCE_DIR) + "/res/Set.ini"));
  EXPECT_EQ(s.url, "ws://127.0.0.1:59669");
  EXPECT_EQ(s.key, "kwpa42@918305");
  EXPECT_TRUE(log.Contains("Config::getStr ssGateUrl=ws://127.0.0.1:59669"));
  EXPECT_FALSE(log.Contains("kwpa42@918305"));
}

TEST(LinkSettings, MissingValuesFallBackToTheDefaultAddressAndNoKey) {
  pelmora::testing::LogCapture log;
  pelmora::testing::TempDir dir;
  // An ini with only a Language entry under [Set] has neither link key, so each one falls back to
  // its default and one not-find line is logged per key.
  ASSERT_TRUE(pelmora::platform::WriteFileAtomic(dir / "Set.ini", "[Set]\nLanguage=1\n"));
  const LinkSettings s = LoadLinkSettings(pelmora::platform::Ini(dir / "Set.ini"));
  EXPECT_EQ(s.url, kDefaultGateUrl);
  EXPECT_TRUE(s.key.empty());
  EXPECT_TRUE(log.Contains("Config::getStr not find <ssGateUrl>"));
  EXPECT_TRUE(log.Contains("Config::getStr not find <sskey>"));
}
