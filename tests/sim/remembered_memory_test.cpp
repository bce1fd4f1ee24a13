/*
 * Tests memory that outlives one emulated mouse. PlugRemembering attaches a mouse to a SimBus and
 * ties it to a per-model file in a folder. A saved write reaches that file, and the next mouse of
 * that model starts from it unless the last argument asks for a fresh start. Files of the wrong
 * size are renamed aside, and that mouse starts from zeroed memory. WriteBusTrace writes one
 * labelled section per plugged mouse.
 */
#include "sim/remembered_memory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "platform/atomic_file.h"
#include "support/temp_dir.h"

namespace pelmora::sim {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

Bytes Mem(uint8_t sub, uint8_t index, uint16_t start, uint8_t data) {
  // The last byte is length minus one, so every report here works on a 1-byte block.
  return {7, 0x18, sub, index, static_cast<uint8_t>(start & 0xFF), static_cast<uint8_t>(start >> 8), data, 0};
}

// Writes one byte the way the firmware wants it and saves.
void WriteAndSave(EmulatedMouse& mouse, uint16_t address, uint8_t value) {
  ASSERT_TRUE(mouse.SetFeature(Mem(0x03, 0, address, value)));
  // 5 ms and 13 ms leave a margin over the 4 ms and 12 ms the emulated firmware requires before
  // programming and before End.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(mouse.SetFeature(Mem(0x09, 0, address, 0)));
  std::this_thread::sleep_for(std::chrono::milliseconds(13));
  ASSERT_TRUE(mouse.SetFeature(Mem(0x00, 0, address, 0)));
  ASSERT_TRUE(mouse.SetFeature(Mem(0x10, 0, 0, 0)));
}

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(RememberedMemoryTest, SavesReachTheFileAndTheNextMouseStartsFromIt) {
  testing::TempDir dir;
  const std::string folder = dir / "sim";
  {
    SimBus bus;
    auto mouse = PlugRemembering(bus, "gm1", folder, false);
    ASSERT_NE(mouse, nullptr);
    EXPECT_FALSE(fs::exists(MemoryFilePath(folder, "gm1")));  // nothing saved yet
    WriteAndSave(*mouse, 0x0F80, 0xA5);
  }
  std::string bytes;
  ASSERT_TRUE(platform::ReadFile(MemoryFilePath(folder, "gm1"), bytes));
  ASSERT_EQ(bytes.size(), EmulatedMouse::kMemorySize);
  EXPECT_EQ(static_cast<uint8_t>(bytes[0x0F80]), 0xA5);

  SimBus bus;
  auto again = PlugRemembering(bus, "gm1", folder, false);
  EXPECT_EQ(again->Memory()[0x0F80], 0xA5);
  EXPECT_EQ(again->Programmed()[0x0F80], 0xA5);
  // With the last argument true, the saved file is ignored and memory starts zeroed.
  auto fresh = PlugRemembering(bus, "gm1", folder, true);
  EXPECT_EQ(fresh->Memory()[0x0F80], 0);
  // Another model keeps its own file.
  EXPECT_EQ(PlugRemembering(bus, "gm2", folder, false)->Memory()[0x0F80], 0);
  EXPECT_EQ(PlugRemembering(bus, "nope", folder, false), nullptr);
}

TEST(RememberedMemoryTest, BadFilesAreKeptAsideAndTheMouseStartsFromFactoryMemory) {
  struct Case {
    const char* what;
    size_t size;
  } cases[] = {{"empty", 0}, {"too short", 4095}, {"too long", 4097}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir dir;
    const std::string folder = dir / "sim";
    fs::create_directories(folder);
    const std::string path = MemoryFilePath(folder, "gm2");
    // 0, 4095 and 4097 bytes of 0x5A: every size except kMemorySize must be rejected.
    const std::string content(c.size, '\x5A');
    ASSERT_TRUE(platform::WriteFileAtomic(path, content));

    SimBus bus;
    auto mouse = PlugRemembering(bus, "gm2", folder, false);
    ASSERT_NE(mouse, nullptr);
    EXPECT_EQ(mouse->Memory()[0], 0);
    std::vector<std::string> files = FilesIn(folder);
    // The folder holds only the renamed file, so no new memory file is written when the mouse is
    // plugged.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].rfind("gm2.mem.bad-", 0), 0u) << files[0];
    std::string kept;
    ASSERT_TRUE(platform::ReadFile(folder + "/" + files[0], kept));
    EXPECT_EQ(kept, content);
  }
}

TEST(RememberedMemoryTest, BusTraceHasOneSectionPerMouse) {
  testing::TempDir dir;
  SimBus bus;
  auto gm1 = PlugRemembering(bus, "gm1", dir / "sim", true);
  PlugRemembering(bus, "gm2", dir / "sim", true);
  ASSERT_TRUE(gm1->SetFeature(Mem(0x05, 0, 0x10, 0)));
  ASSERT_TRUE(WriteBusTrace(bus, dir / "trace.txt"));
  std::string text;
  ASSERT_TRUE(platform::ReadFile(dir / "trace.txt", text));
  EXPECT_NE(text.find("# gm1 sim:1\n"), std::string::npos) << text;
  // Paths are numbered in plug order, and the gm2 header follows the last line of gm1's section
  // directly.
  EXPECT_NE(text.find(" set 07 18 05 00 10 00 00 00\n# gm2 sim:2\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace pelmora::sim
