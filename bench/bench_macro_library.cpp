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
#include "support/temp_dir.h"

using namespace pelmora::macro;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kEditBoundMs = 100;
constexpr double kLoadBoundMs = 1000;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  pelmora::testing::TempDir dir;
  if (getenv("KEEP")) {
  }
  LibraryPaths paths = LibraryPaths::Under(dir.path());
  std::filesystem::create_directories(std::filesystem::path(paths.library).parent_path());
  MacroLibrary lib(paths);
  lib.Load();
  for (int g = 0; g < 10; ++g) {
    MacroGroup group;
    group.name = u"Group";
    for (int m = 0; m < 100; ++m) {
      MacroEntry e;
      e.guid = "BENCH-" + std::to_string(g) + "-" + std::to_string(m);
      e.name = u"Macro";
      for (int i = 0; i < kMaxEvents; ++i) {
        e.record.SetEvent(i,
                          MacroEvent{uint8_t(1 + i % 2), uint8_t(4 + i % 100), uint16_t(i), uint16_t(i), 20});
      }
      e.record.num = kMaxEvents - 1;
      group.macros.push_back(std::move(e));
    }
    if (lib.InsertGroup(g, std::move(group)) < 0) {
      std::fprintf(stderr, "cannot build the library\n");
      return 1;
    }
  }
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

  std::vector<double> edits;
  lib.OpenMacro(5, 50);
  for (int i = 0; i < 9; ++i) {
    auto t0 = Clock::now();
    EditResult r = lib.InsertEvent(5, 50, 10, MacroEvent{0, kCodeDelay, 0, 0, 10});
    edits.push_back(Ms(Clock::now() - t0));
    if (r != EditResult::kDone || lib.DeleteEvent(5, 50, 10) != EditResult::kDone) return 1;
  }

  double load = Median(loads), edit = Median(edits);
  std::printf("Load:        median %8.1f ms  ratio %.2f to its bound of %.0f ms\n", load, load / kLoadBoundMs,
              kLoadBoundMs);
  std::printf("InsertEvent: median %8.1f ms  ratio %.2f to its bound of %.0f ms\n", edit, edit / kEditBoundMs,
              kEditBoundMs);
  return 0;
}
