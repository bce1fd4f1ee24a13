/*
 * Tests DeviceArchive, which opens a password-protected zip, counts its items and extracts them
 * one at a time into a folder. ArchivePassword reads the password from a settings file and falls
 * back to the default. Extract refuses any item name that is not a bare file name. On a wrong
 * password or damaged data it fails and leaves an existing file of that name untouched. The last
 * test opens the archive shipped in res/, parses its device list and matches each row against
 * shipped folders, pictures and the emulator's models.
 */
#include "device/device_archive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "device/device_settings.h"
#include "device/device_table.h"
#include "device/zip_writer.h"
#include "platform/atomic_file.h"
#include "sim/emulated_mouse.h"
#include "support/temp_dir.h"

namespace pelmora::device {
namespace {

namespace fs = std::filesystem;
using testing::WriteZip;
using testing::ZipItem;

// Must equal kDefaultArchivePassword, and every test archive is written with it.
const char* kPassword = "FnjpaUrygJzgiOsof";

// Lists every file and folder below dir by relative path, so any write outside the expected folder
// shows up as an extra name.
std::set<std::string> FilesBelow(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    names.insert(fs::relative(e.path(), dir).string());
  return names;
}

// A missing file, or a [Device] section without ArchivePassword, gives the default; setting the
// key overrides it.
TEST(DeviceArchiveTest, DefaultPasswordIsTheShippedOne) {
  EXPECT_EQ(kDefaultArchivePassword, kPassword);
  testing::TempDir dir;
  EXPECT_EQ(ArchivePassword(dir / "missing.ini"), kPassword);
  ASSERT_TRUE(platform::WriteFileAtomic(dir / "Set.ini", "[Device]\ncurDeviceID=0\n"));
  EXPECT_EQ(ArchivePassword(dir / "Set.ini"), kPassword);
  ASSERT_TRUE(platform::WriteFileAtomic(dir / "Set.ini", "[Device]\nArchivePassword=other\n"));
  EXPECT_EQ(ArchivePassword(dir / "Set.ini"), "other");
}

TEST(DeviceArchiveTest, ExtractsOnlyPlainFileNames) {
  testing::TempDir dir;
  const std::string icons = dir / "res/Home/Icons";
  fs::create_directories(icons);
  // Each refused name tries a different way out of the target folder: parent links, an absolute
  // path, a subfolder with either separator, dots alone and an empty name. Only Ndevice.json is a
  // plain name.
  const std::vector<ZipItem> items = {
      {"../x", "escape"}, {"/abs", "absolute"}, {"dir/x", "folder"},    {"..", "dots"},
      {"a\\b", "folder"}, {"", "empty"},        {"Ndevice.json", "{}"},
  };
  ASSERT_TRUE(WriteZip(dir / "a.zip", items, kPassword));

  DeviceArchive archive;
  ASSERT_EQ(archive.Open(dir / "a.zip", kPassword), 0);
  int count = 0;
  ASSERT_EQ(archive.ItemCount(count), 0);
  ASSERT_EQ(count, static_cast<int>(items.size()));
  for (int i = 0; i < count; ++i) {
    std::string name;
    // name reports the item's stored name even when the item is refused.
    const auto result = archive.Extract(i, icons, &name);
    const bool good = items[i].name == "Ndevice.json";
    EXPECT_EQ(result, good ? DeviceArchive::Extracted::Ok : DeviceArchive::Extracted::Refused) << name;
    EXPECT_EQ(name, items[i].name);
  }
  // Nothing was written anywhere but the one plain item in the folder.
  EXPECT_EQ(FilesBelow(dir.path()), (std::set<std::string>{"a.zip", "res", "res/Home", "res/Home/Icons",
                                                           "res/Home/Icons/Ndevice.json"}));
  std::string content;
  ASSERT_TRUE(platform::ReadFile(icons + "/Ndevice.json", content));
  EXPECT_EQ(content, "{}");
}

TEST(DeviceArchiveTest, WrongPasswordFailsAndKeepsTheOldFile) {
  testing::TempDir dir;
  // The item is large, and the file already on disk must still read "old" after the failed
  // extraction.
  ASSERT_TRUE(WriteZip(dir / "a.zip", {{"Ndevice.json", std::string(3000, 'x') + "new"}}, kPassword));
  ASSERT_TRUE(platform::WriteFileAtomic(dir / "Ndevice.json", "old"));

  DeviceArchive archive;
  ASSERT_EQ(archive.Open(dir / "a.zip", "wrong password"), 0);
  int count = 0;
  ASSERT_EQ(archive.ItemCount(count), 0);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(archive.Extract(0, dir.path()), DeviceArchive::Extracted::Failed);
  // Index 1 lies past the only item and fails the same way.
  EXPECT_EQ(archive.Extract(1, dir.path()), DeviceArchive::Extracted::Failed);  // no such item
  std::string content;
  ASSERT_TRUE(platform::ReadFile(dir / "Ndevice.json", content));
  EXPECT_EQ(content, "old");
}

TEST(DeviceArchiveTest, DamagedDataFailsAndKeepsTheOldFile) {
  testing::TempDir dir;
  std::string data;
  uint32_t x = 12345;
  // A fixed linear congruential sequence of letters compresses poorly, so the item's data spans
  // the middle of the archive where a byte is flipped.
  for (int i = 0; i < 4000; ++i)
    data.push_back(static_cast<char>('a' + ((x = x * 1103515245 + 12345) >> 16) % 26));
  ASSERT_TRUE(WriteZip(dir / "a.zip", {{"Ndevice.json", data}}, kPassword));
  ASSERT_TRUE(platform::WriteFileAtomic(dir / "Ndevice.json", "old"));
  std::string zip;
  ASSERT_TRUE(platform::ReadFile(dir / "a.zip", zip));
  zip[zip.size() / 2] ^= 0x55;  // inside the item's data
  ASSERT_TRUE(platform::WriteFileAtomic(dir / "a.zip", zip));

  DeviceArchive archive;
  ASSERT_EQ(archive.Open(dir / "a.zip", kPassword), 0);
  EXPECT_EQ(archive.Extract(0, dir.path()), DeviceArchive::Extracted::Failed);
  std::string content;
  ASSERT_TRUE(platform::ReadFile(dir / "Ndevice.json", content));
  EXPECT_EQ(content, "old");
}

TEST(DeviceArchiveTest, MissingOrDamagedArchiveDoesNotOpen) {
  testing::TempDir dir;
  DeviceArchive archive;
  EXPECT_EQ(archive.Open(dir / "missing.zip", kPassword), DeviceArchive::kOpenFailed);
  ASSERT_TRUE(platform::WriteFileAtomic(dir / "bad.zip", "PK this is no zip archive"));
  EXPECT_EQ(archive.Open(dir / "bad.zip", kPassword), DeviceArchive::kOpenFailed);
  EXPECT_FALSE(archive.IsOpen());
  int count = 5;
  // After a failed Open, ItemCount returns nonzero and resets count from 5 to 0.
  EXPECT_NE(archive.ItemCount(count), 0);
  EXPECT_EQ(count, 0);
}

// The archive shipped in res/ holds the device list of the shipped models,
// and the emulator offers the same mice.
TEST(DeviceArchiveTest, ShippedArchiveMatchesTheModels) {
  testing::TempDir dir;
  DeviceArchive archive;
  // Opened from the source tree with the default password, as the program ships it.
  ASSERT_EQ(archive.Open(std::string(PELMORA_SOURCE_DIR) + "/res/Home/Icons/Ndevice.zip",
                         std::string(kDefaultArchivePassword)),
            0);
  int count = 0;
  ASSERT_EQ(archive.ItemCount(count), 0);
  ASSERT_EQ(count, 1);
  std::string name;
  ASSERT_EQ(archive.Extract(0, dir.path(), &name), DeviceArchive::Extracted::Ok);
  EXPECT_EQ(name, "Ndevice.json");
  std::string text;
  ASSERT_TRUE(platform::ReadFile(dir / "Ndevice.json", text));
  std::vector<DeviceEntry> rows;
  std::string error;
  ASSERT_TRUE(ParseDeviceList(text, rows, error)) << error;

  const struct {
    const char* devName;
    int pid, devType, isStore;
    const char *folder, *chip, *uiText;
  } expected[] = {
      {"TRV_OKA-GM1", 0x1441, 1, 4, "MouseA", "OKA_GM1", "Pelmora GM1"},
      {"TRV_OKA-GM2", 0x1442, 1, 4, "MouseB", "OKA_GM2", "Pelmora GM2"},
      {"TRV_OKA-GM3", 0x1443, 1, 1, "MouseC", "OKA_GM3", "Pelmora GM3"},
      {"TRV_OKA-GM4", 0x1444, 1, 3, "MouseE", "OKA_GM4", "Pelmora GM4"},
      {"TRV_OKA-GM5", 0x1445, 1, 0, "MouseF", "OKA_GM5", "Pelmora GM5"},
      {"TRV_OKA-KB1", 0x2351, 2, 0, "KeyboardA", "OKA_KB1", "Pelmora KB1"},
      {"TRV_OKA-PAD1", 0x3031, 3, 0, "PadA", "OKA_PAD1", "Pelmora PAD1"},
      {"Null", 0x1040, 2, 0, "KeyboardD", "OKA_KB4", "Ui10"},
  };
  // Rows must appear in exactly the table's order; every row shares Vid 0x30FA and DevCmpStr 1.
  ASSERT_EQ(rows.size(), std::size(expected));
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(expected[i].devName);
    const DeviceEntry& row = rows[i];
    EXPECT_EQ(row.DevName, expected[i].devName);
    EXPECT_EQ(row.Vid, 0x30FA);
    EXPECT_EQ(row.Pid, expected[i].pid);
    EXPECT_EQ(row.DevType, expected[i].devType);
    EXPECT_EQ(row.IsStore, expected[i].isStore);
    EXPECT_EQ(row.DevFolder, expected[i].folder);
    EXPECT_EQ(row.ChipString, expected[i].chip);
    EXPECT_EQ(row.UITextNameUtf8(), expected[i].uiText);
    EXPECT_EQ(row.DevCmpStr, 1);
    // Every picture the row names is shipped.
    for (const std::string& image : {row.NormalImage, row.HotImage, row.PushedImage, row.NotDeviceImage})
      EXPECT_TRUE(fs::exists(std::string(PELMORA_SOURCE_DIR) + "/res/Home/Icons/" + image)) << image;
    // Only mouse rows need a DeviceFeature.ini under res/DodazAzev/<folder>/Config.
    if (row.DevType == kDevMouse) {
      EXPECT_TRUE(fs::exists(std::string(PELMORA_SOURCE_DIR) + "/res/DodazAzev/" + row.DevFolder +
                             "/Config/DeviceFeature.ini"));
    }
  }

  // Each emulated model needs a row with its product name, the same ids and folder, and an IsStore
  // equal to the model's family.
  for (const sim::Model& model : sim::Models()) {
    SCOPED_TRACE(model.key);
    auto row = std::find_if(rows.begin(), rows.end(),
                            [&](const DeviceEntry& r) { return r.DevName == model.product; });
    ASSERT_NE(row, rows.end());
    EXPECT_EQ(row->Vid, model.vid);
    EXPECT_EQ(row->Pid, model.pid);
    EXPECT_EQ(row->IsStore, model.family);
    EXPECT_EQ(row->DevFolder, model.devFolder);
  }
}

}  // namespace
}  // namespace pelmora::device
