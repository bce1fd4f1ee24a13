// Entry point of the umockdev tests: the process must run with umockdev's
// preload library, so main() re-executes the binary with it when missing.
// Each test runs in its own process (ctest lists them one by one), as every
// testbed leaks a few descriptors.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* kPreload = "libumockdev-preload.so.0";

bool PreloadActive() {
  const char* preload = std::getenv("LD_PRELOAD");
  return preload && std::strstr(preload, "libumockdev-preload") != nullptr;
}

void Append(const char* name, const std::string& item, const char* separator) {
  const char* old = std::getenv(name);
  const std::string value = old && *old ? std::string(old) + separator + item : item;
  setenv(name, value.c_str(), 1);
}

}  // namespace

int main(int argc, char** argv) {
  // Closing a pty master can raise SIGHUP.
  signal(SIGHUP, SIG_IGN);
  if (!PreloadActive()) {
    Append("LD_PRELOAD", kPreload, ":");
    // The sanitizer runtime is then not the first library loaded; it works
    // anyway, but refuses to start unless told not to check.
    Append("ASAN_OPTIONS", "verify_asan_link_order=0", ":");
    execv("/proc/self/exe", argv);
    std::perror("re-executing under umockdev");
    return 1;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
