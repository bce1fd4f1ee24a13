/*
 * LibraryTest gives each test a temporary directory, LibraryPaths under it, a MacroLibrary over
 * those paths and file helpers, while Key builds a key event. Members are initialised in
 * declaration order, dir then paths then lib, which the constructor relies on: paths needs dir's
 * path and lib needs paths.
 */
#pragma once
// A library in a fresh data root, and small helpers to build records.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "macro/macro_library.h"
#include "platform/atomic_file.h"
#include "support/temp_dir.h"

namespace pelmora::macro::test {

class LibraryTest : public ::testing::Test {
 protected:
  LibraryTest() : paths(LibraryPaths::Under(dir.path())), lib(paths) {
    std::filesystem::create_directories(dir / "res/MacroDock/MacroData");
    std::filesystem::create_directories(dir / "res/MacroDock/MacroDataReset");
  }

  // Returns an empty string when the read fails, since ReadFile's result is ignored.
  std::string FileText(const std::string& path) const {
    std::string text;
    platform::ReadFile(path, text);
    return text;
  }
  Json FileJson() const { return Json::parse(FileText(paths.library)); }
  void WriteLibraryFile(const std::string& text) const { WriteText(paths.library, text); }
  void WriteText(const std::string& path, const std::string& text) const {
    // A fatal assertion here ends only this helper, not the calling test.
    ASSERT_TRUE(platform::WriteFileAtomic(path, text));
  }
  // A fresh library object over the same files, loaded.
  std::unique_ptr<MacroLibrary> Reloaded() const {
    auto other = std::make_unique<MacroLibrary>(paths);
    other->Load();
    return other;
  }

  pelmora::testing::TempDir dir;
  LibraryPaths paths;
  MacroLibrary lib;
};

// Usage comes before state in the arguments but after it in MacroEvent.
inline MacroEvent Key(uint8_t usage, uint8_t state, uint16_t delay = 20) {
  return MacroEvent{state, usage, 0, 0, delay};
}

}  // namespace pelmora::macro::test
