// The pelmora command line: our options are taken out, the rest is the
// command line the silent rule compares exactly.

#include "app/options.h"

#include <gtest/gtest.h>

namespace pelmora::testing {
namespace {

// Puts "pelmora" in front as argv[0] and parses; error receives the parser's reason only when
// ParseOptions fails and is empty otherwise, so a refusal shows as a non-empty error.
app::Options Parse(std::vector<std::string> args, std::string* error = nullptr) {
  args.insert(args.begin(), "pelmora");
  std::vector<char*> argv;
  // a.data() gives writable pointers into args' own strings, which stay alive until parsing ends.
  for (auto& a : args) argv.push_back(a.data());
  app::Options options;
  std::string why;
  bool ok = app::ParseOptions(static_cast<int>(argv.size()), argv.data(), options, why);
  if (error) *error = ok ? "" : why;
  return options;
}

TEST(Options, SilentSwitchAndSimulation) {
  // commandLine keeps only what the program's own options leave: --simulate and --data-dir with
  // its value are taken out, and -silent stays exactly as typed, case included.
  EXPECT_EQ(Parse({"-silent"}).commandLine, "-silent");
  EXPECT_EQ(Parse({"--simulate", "-silent", "--data-dir", "/d"}).commandLine, "-silent");
  EXPECT_EQ(Parse({"-SILENT"}).commandLine, "-SILENT");
  // A bare --simulate gives gm1 and gm2; a list after = is split on commas, and the empty entry
  // between the two commas is dropped.
  EXPECT_EQ(Parse({"--simulate"}).simModels, (std::vector<std::string>{"gm1", "gm2"}));
  EXPECT_EQ(Parse({"--simulate=gm3,,gm4"}).simModels, (std::vector<std::string>{"gm3", "gm4"}));
  EXPECT_EQ(Parse({"--data-dir", "/x y"}).dataDir, "/x y");
  EXPECT_EQ(Parse({"--simulate", "--simulate-fault", "unplug-after=150"}).simFaults, "unplug-after=150");
}

TEST(Options, MalformedLinesAreRefused) {
  // Each line lacks a value, has a value the parser rejects, or names an unknown option.
  const std::vector<std::vector<std::string>> bad = {{"--data-dir"},
                                                     {"--screenshot"},
                                                     {"--screenshot-of", "settings"},
                                                     {"--screenshot-scale", "9"},
                                                     {"--simulate-fault", "unplug-after=x"},
                                                     {"--simulate-fault"},
                                                     {"--nope"}};
  for (const auto& args : bad) {
    std::string error;
    Parse(args, &error);
    // args.front() names the failing case in the message.
    EXPECT_FALSE(error.empty()) << args.front();
  }
}

}  // namespace
}  // namespace pelmora::testing
