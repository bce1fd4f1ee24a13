// Key names follow the keymap of the running X session (a private Xvfb).
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <string>

#include "macro/keyboard_layout.h"
#include "support/xvfb.h"

namespace pelmora::macro {
namespace {

using pelmora::testing::Xvfb;

// The server runs the "us" layout; the program's default here is German.
// (This Xvfb ignores keymap and group changes from clients, so switching
// the session's layout cannot be played here.)
TEST(SessionLayout, KeysAreNamedAfterTheSessionsKeymap) {
  Xvfb server("640x480x24");
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
  KeyboardLayout& layout = KeyboardLayout::Current();
  ASSERT_TRUE(layout.Use("de"));
  ASSERT_EQ(layout.KeyCharacter(KEY_Y), U'Z');

  ASSERT_TRUE(layout.UseSession(server.display()));
  EXPECT_EQ(layout.name(), "English (US)");
  EXPECT_EQ(layout.KeyCharacter(KEY_Y), U'Y');
  EXPECT_EQ(layout.KeyCharacter(KEY_A), U'A');
  ASSERT_TRUE(layout.Use("us"));
}

TEST(SessionLayout, NoServerKeepsTheLayoutInUse) {
  KeyboardLayout& layout = KeyboardLayout::Current();
  ASSERT_TRUE(layout.Use("de"));
  EXPECT_FALSE(layout.UseSession(":4999"));
  EXPECT_EQ(layout.name(), "de");
  EXPECT_EQ(layout.KeyCharacter(KEY_Y), U'Z');
  ASSERT_TRUE(layout.Use("us"));
}

}  // namespace
}  // namespace pelmora::macro
