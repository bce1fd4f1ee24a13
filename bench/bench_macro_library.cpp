// A library of 1000 macros with 275 events each: the time of one edit
// (InsertEvent, which rewrites the whole file) and of Load, each against
// its bound.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "macro/macro_library.h"
#include "macro_library_builder.h"
#include "support/temp_dir.h"
#include "stats.h"

using namespace pelmora::macro;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kEditBoundMs = 100;
constexpr double kLoadBoundMs = 1000;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

using pelmora::bench::Median;

}  // namespace

int main() {
  pelmora::testing::TempDir dir;
  LibraryPaths paths = LibraryPaths::Under(dir.path());
  if (!pelmora::bench::BuildBenchLibrary(dir.path())) {
    std::fprintf(stderr, "cannot build the library\n");
    return 1;
  }
  MacroLibrary lib(paths);
  lib.Load();
  std::printf("library: 1000 macros x 275 events, %.1f MB\n",
              std::filesystem::file_size(paths.library) / (1024.0 * 1024.0));

  std::vector<double> loads;
  for (int i = 0; i < 5; ++i) {
    MacroLibrary fresh(paths);
    auto t0 = Clock::now();
    LoadStatus status = fresh.Load();
    loads.push_back(Ms(Clock::now() - t0));
    if (status != LoadStatus::kLoaded || fresh.groups().size() != 10) return 1;
  }

  // An edit that writes the file at once (the command line, imports) ...
  std::vector<double> edits, background, written;
  lib.OpenMacro(5, 50);
  for (int i = 0; i < 9; ++i) {
    auto t0 = Clock::now();
    EditResult r = lib.InsertEvent(5, 50, 10, MacroEvent{0, kCodeDelay, 0, 0, 10});
    edits.push_back(Ms(Clock::now() - t0));
    if (r != EditResult::kDone || lib.DeleteEvent(5, 50, 10) != EditResult::kDone) return 1;
  }
  // ... and as the macro page makes it: the caller waits for the text to be
  // prepared, the writer thread writes it.
  bool failed = false;
  lib.WriteInBackground([&failed] { failed = true; });
  for (int i = 0; i < 9; ++i) {
    auto t0 = Clock::now();
    EditResult r = lib.InsertEvent(5, 50, 10, MacroEvent{0, kCodeDelay, 0, 0, 10});
    auto t1 = Clock::now();
    lib.Flush();
    background.push_back(Ms(t1 - t0));
    written.push_back(Ms(Clock::now() - t0));
    if (r != EditResult::kDone || lib.DeleteEvent(5, 50, 10) != EditResult::kDone) return 1;
    lib.Flush();
  }
  if (failed) {
    std::fprintf(stderr, "a background write failed\n");
    return 1;
  }

  double load = Median(loads), edit = Median(edits), bg = Median(background), file = Median(written);
  std::printf("Load:                     median %8.1f ms  ratio %.2f to its bound of %.0f ms\n", load,
              load / kLoadBoundMs, kLoadBoundMs);
  std::printf("InsertEvent, written now: median %8.1f ms  ratio %.2f to its bound of %.0f ms\n", edit,
              edit / kEditBoundMs, kEditBoundMs);
  std::printf("InsertEvent, page's way:  median %8.1f ms  ratio %.2f to its bound of %.0f ms\n", bg,
              bg / kEditBoundMs, kEditBoundMs);
  std::printf("  the file written after: median %8.1f ms (writer thread, for information)\n", file);
  return 0;
}
