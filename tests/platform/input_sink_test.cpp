/*
 * Checks that each output backend opener returns null when its device node or X display is not
 * there, and that the combined opener returns null when neither can be had.
 */
#include "platform/input_sink.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include "support/temp_dir.h"

namespace pelmora::platform {
namespace {

TEST(InputSink, BackendsThatCannotBeHadAreRefused) {
  testing::TempDir dir;
  EXPECT_EQ(OpenUinputSink(dir / "uinput"), nullptr);  // no such node
  EXPECT_EQ(OpenXTestSink(":none"), nullptr);          // no such display
}

TEST(InputSink, NeitherBackendGivesNoSink) {
  // Skipped where /dev/uinput is writable, since the uinput backend would then open.
  if (access("/dev/uinput", W_OK) == 0) GTEST_SKIP() << "uinput is usable here";
  const char* display = getenv("DISPLAY");
  const std::string saved = display ? display : "";
  unsetenv("DISPLAY");
  EXPECT_EQ(OpenInputSink(), nullptr);
  if (display) setenv("DISPLAY", saved.c_str(), 1);
}

}  // namespace
}  // namespace pelmora::platform
