#pragma once
// The library both macro benchmarks measure: 10 groups of 100 macros, each
// with 275 key events (about 60 MB of JSON).

#include <filesystem>
#include <string>

#include "macro/macro_library.h"

namespace pelmora::bench {

inline constexpr int kBenchGroups = 10;
inline constexpr int kBenchMacrosPerGroup = 100;

// Replaces the library under `root` by the benchmark library; false when it
// cannot be written.
inline bool BuildBenchLibrary(const std::string& root) {
  macro::MacroLibrary lib(macro::LibraryPaths::Under(root));
  std::error_code ec;
  std::filesystem::remove(lib.paths().library, ec);
  std::filesystem::create_directories(std::filesystem::path(lib.paths().library).parent_path(), ec);
  lib.Load();
  for (int g = 0; g < kBenchGroups; ++g) {
    macro::MacroGroup group;
    group.name = u"Group";
    for (int m = 0; m < kBenchMacrosPerGroup; ++m) {
      macro::MacroEntry e;
      e.guid = "BENCH-" + std::to_string(g) + "-" + std::to_string(m);
      e.name = u"Macro" + std::u16string(1, char16_t(u'A' + m % 26));
      for (int i = 0; i < macro::kMaxEvents; ++i)
        e.record.SetEvent(i, macro::MacroEvent{uint8_t(1 + i % 2), uint8_t(4 + i % 100), 0, 0, 20});
      e.record.num = macro::kMaxEvents - 1;
      group.macros.push_back(std::move(e));
    }
    if (lib.InsertGroup(g, std::move(group)) < 0) return false;
  }
  return true;
}

}  // namespace pelmora::bench
