/*
 * Exercises FindDev. It reads Ndevice.json from a password-protected res/Home/Icons/Ndevice.zip
 * under a root folder, matches the rows against HID nodes on a simulated bus, opens the matching
 * nodes and follows arrivals and removals. The fixture owns a temporary root, a SimBus and a
 * FindDev bound to both. When Watch is on, it collects bus change events under a mutex; Deliver
 * waits for the bus to go idle and then hands those events to OnDeviceChange on the test thread.
 * The tests cover falling back to the built-in rows, which lists a reload replaces, identity
 * checks by family, product-name matching, FoundList deduplication, placeholder rows, InfoWord
 * reads, the current handle and removal.
 */
#include "device/find_dev.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "device/commands.h"
#include "device/device_settings.h"
#include "device/zip_writer.h"
#include "log/log.h"
#include "platform/atomic_file.h"
#include "sim/sim_bus.h"
#include "support/temp_dir.h"

namespace pelmora::device {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Tests fill this by aggregate initialisation in member order: name, pid, isStore, chip,
// devCmpStr, devType, typeString. A spec that gives only some of them gets a DevType 1 "Mouse" row
// with IsStore 4 that requires a product-name match.
struct RowSpec {
  std::string devName;
  int pid = 0x1441;
  int isStore = 4;
  std::string chip;
  int devCmpStr = 1;
  int devType = 1;
  std::string typeString = "Mouse";
};

// Pid is written as four uppercase hex digits because the parser reads Pid text as hexadecimal;
// for example, 0x1441 becomes "1441". UITextName is built from the name's chars, so for ASCII
// names the UI text equals DevName.
json RowJson(const RowSpec& s) {
  char pid[8];
  std::snprintf(pid, sizeof pid, "%04X", s.pid);
  json ui = json::array();
  for (char c : s.devName) ui.push_back(static_cast<int>(c));
  return {{"DevType", s.devType},
          {"Vid", "30FA"},
          {"Pid", pid},
          {"DevName", s.devName},
          {"ChipString", s.chip},
          {"UITextName", ui},
          {"DevFolder", "Folder"},
          {"DevTypeString", s.typeString},
          {"DevCmpStr", s.devCmpStr},
          {"IsStore", s.isStore},
          {"NormalImage", "x-1.png"}};
}

// Every simulated model uses vendor 0x30FA and folder "Folder", the same values RowJson writes.
sim::Model MouseModel(const std::string& product, uint16_t pid, int family, bool phoneLink = false) {
  return {"test", 0x30FA, pid, product, family, phoneLink, "Folder"};
}

class FindDevTest : public ::testing::Test {
 protected:
  // The Icons directory must exist before WriteList writes the archive. The current handle is set
  // by free functions outside the fixture, so it is cleared at both ends of each test to keep a
  // handle from leaking between tests.
  void SetUp() override {
    fs::create_directories(root_ / "res/Home/Icons");
    SetCurrentHandle(nullptr);
  }
  void TearDown() override {
    bus_.Watch({});  // no delivery into members that are about to go
    SetCurrentHandle(nullptr);
  }

  // By default the archive uses the password FindDev tries when no settings file names one.
  void WriteList(const std::string& text, const char* password = kDefaultArchivePassword.data()) {
    ASSERT_TRUE(testing::WriteZip(root_ / "res/Home/Icons/Ndevice.zip", {{"Ndevice.json", text}}, password));
  }
  void WriteRows(const std::vector<RowSpec>& specs) {
    json rows = json::array();
    for (const RowSpec& s : specs) rows.push_back(RowJson(s));
    WriteList(json{{"NDevice", rows}}.dump(4));
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const DeviceEntry& row : find_.Devices()) names.push_back(row.DevName);
    return names;
  }
  // The events the bus delivers, handed to discovery on this thread as the
  // main window does.
  std::vector<hid::ChangeEvent> Events() {
    // Waiting for idle first ensures every Plug or Unplug made so far has reached the callback.
    // The exchange empties the list, so each event is handed in only once.
    bus_.WaitIdle();
    std::lock_guard lock(eventsMutex_);
    return std::exchange(events_, {});
  }
  // Results are ORed, so this returns 1 if any event changed the table and 0 if none did.
  int Deliver() {
    int result = 0;
    for (const hid::ChangeEvent& e : Events()) result |= find_.OnDeviceChange(e);
    return result;
  }

  // root_ and bus_ are declared before find_, so they are built first and find_ can bind to them.
  // They are also destroyed after it.
  testing::TempDir root_;
  sim::SimBus bus_;
  FindDev find_{bus_, root_.path()};
  std::mutex eventsMutex_;
  std::vector<hid::ChangeEvent> events_;
  // Watching is opt-in. Tests that never call this build their own events and pass them to
  // OnDeviceChange.
  void Watch() {
    bus_.Watch([this](const hid::ChangeEvent& e) {
      std::lock_guard lock(eventsMutex_);
      events_.push_back(e);
    });
  }
};

// With no archive the 14 built-in rows stay, and the type list holds each distinct DevTypeString
// in first-seen order.
TEST_F(FindDevTest, MissingArchiveKeepsBuiltInRows) {
  find_.LoadDeviceList();
  EXPECT_EQ(find_.RowCount(), 14u);
  EXPECT_EQ(find_.DevTypeList(), (std::vector<std::string>{"Mouse", "Keyboard", "Pad", "Headphone"}));
  EXPECT_TRUE(find_.FoundList().empty());
}

// A second load replaces the rows and the type list, but the chip list keeps the first load's
// result. That result lists each ChipString once, in first-seen order: row C repeats CHIP_A, so it
// adds nothing.
TEST_F(FindDevTest, ListsAreBuiltOnceAndChipListKeepsTheFirstLoad) {
  WriteRows({{"A", 0x1441, 4, "CHIP_A"},
             {"B", 0x1442, 4, "CHIP_B"},
             {"C", 0x1443, 4, "CHIP_A"},
             {"K", 0x2351, 0, "CHIP_K", 1, 2, "Keyboard"},
             {"D", 0x1444, 4, "CHIP_D"}});
  find_.LoadDeviceList();
  EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B", "C", "K", "D"}));
  EXPECT_EQ(find_.Row(0).Pid, 0x1441);
  EXPECT_EQ(find_.DevTypeList(), (std::vector<std::string>{"Mouse", "Keyboard"}));
  std::vector<std::string> chips;
  for (const ChipItem& c : find_.ChipList()) chips.push_back(c.ChipString);
  EXPECT_EQ(chips, (std::vector<std::string>{"CHIP_A", "CHIP_B", "CHIP_K", "CHIP_D"}));

  WriteRows({{"P", 0x3031, 0, "CHIP_P", 1, 3, "Pad"}});
  find_.LoadDeviceList();
  EXPECT_EQ(Names(), (std::vector<std::string>{"P"}));
  EXPECT_EQ(find_.DevTypeList(), (std::vector<std::string>{"Pad"}));
  chips.clear();
  for (const ChipItem& c : find_.ChipList()) chips.push_back(c.ChipString);
  EXPECT_EQ(chips, (std::vector<std::string>{"CHIP_A", "CHIP_B", "CHIP_K", "CHIP_D"}));
}

// The mouse is plugged without Watch, so only the scans in the later loads can mark row 0 present.
// Each malformed list keeps the previous rows and type list, yet the scan still runs.
TEST_F(FindDevTest, MalformedListKeepsThePreviousTableAndStillScans) {
  WriteRows({{"TRV_OKA-GM1", 0x1441, 4, "OKA_GM1"}, {"TRV_OKA-GM2", 0x1442, 4, "OKA_GM2"}});
  find_.LoadDeviceList();
  ASSERT_EQ(Names(), (std::vector<std::string>{"TRV_OKA-GM1", "TRV_OKA-GM2"}));
  const auto mouse = bus_.Plug("gm1");

  for (const char* bad : {R"({"NDevice": [{"DevName": "X", "IsStore": "4"}]})", "not json at all",
                          R"({"NDevice": [{"UITextName": {"a": 1}}]})"}) {
    SCOPED_TRACE(bad);
    WriteList(bad);
    find_.LoadDeviceList();
    EXPECT_EQ(Names(), (std::vector<std::string>{"TRV_OKA-GM1", "TRV_OKA-GM2"}));
    EXPECT_EQ(find_.DevTypeList(), (std::vector<std::string>{"Mouse"}));
    EXPECT_EQ(find_.Row(0).Exist, 1);
  }
}

// The archive is written with a non-default password, so the first load falls back to the built-in
// rows. After Set.ini names that password under [Device] ArchivePassword, the next load reads it.
TEST_F(FindDevTest, ArchivePasswordComesFromTheSettingsFile) {
  WriteList(json{{"NDevice", json::array({RowJson({"Z", 0x1441, 4, "Z"})})}}.dump(), "another secret");
  find_.LoadDeviceList();
  EXPECT_EQ(find_.RowCount(), 14u);  // the default password does not open it

  ASSERT_TRUE(platform::WriteFileAtomic(root_ / "res/Set.ini", "[Device]\nArchivePassword=another secret\n"));
  find_.LoadDeviceList();
  EXPECT_EQ(Names(), (std::vector<std::string>{"Z"}));
}

// While the node is denied, nothing is found and FindDeniedNode returns its path. The last step
// shows that only a node still on the bus is named.
TEST_F(FindDevTest, ANodeOnlyRootMayOpenIsNamedNotPresent) {
  const auto denied = bus_.Plug("gm1");
  bus_.SetPermissionDenied(true);
  find_.LoadDeviceList();
  EXPECT_TRUE(find_.FoundList().empty());
  EXPECT_EQ(find_.FindDeniedNode(), bus_.PathOf(denied));

  // Once the rule gives access, the mouse is found and nothing is denied.
  bus_.SetPermissionDenied(false);
  find_.LoadDeviceList();
  EXPECT_EQ(find_.FoundList().size(), 1u);
  EXPECT_EQ(find_.FindDeniedNode(), "");

  // Gone from the bus: nothing to name either.
  ASSERT_TRUE(bus_.Unplug(denied));
  bus_.SetPermissionDenied(true);
  EXPECT_EQ(find_.FindDeniedNode(), "");
}

// Each case gets a fresh bus and FindDev, and WriteRows overwrites the one archive under root_.
// The cases show that an IsStore 4 row accepts a device whose reads fail or answer short but then
// leaves PhoneLinkCapable at 0. IsStore 1 and 3 rows need the device's family to match and its
// reads to succeed. IsStore 0 rows, and a row with a family number of 7, accept a device whose
// reads fail.
TEST_F(FindDevTest, IdentityByFamily) {
  const struct {
    const char* what;
    sim::Model model;
    int isStore;
    sim::Faults faults;
    int exist;
    int phoneLink;
  } cases[] = {
      {"family 4 with phone link", MouseModel("TRV_OKA-GM1", 0x1441, 4, true), 4, {}, 1, 1},
      {"family 4 without phone link", MouseModel("TRV_OKA-GM2", 0x1442, 4), 4, {}, 1, 0},
      {"family 4, reads fail", MouseModel("TRV_OKA-GM1", 0x1441, 4, true), 4, {.failGets = true}, 1, 0},
      {"family 4, short answer", MouseModel("TRV_OKA-GM1", 0x1441, 4, true), 4, {.shortGet = 8}, 1, 0},
      {"family 1", MouseModel("TRV_OKA-GM3", 0x1443, 1), 1, {}, 1, 0},
      {"family 1 row, family 3 device", MouseModel("TRV_OKA-GM4", 0x1444, 3), 1, {}, 0, 0},
      {"family 1, reads fail", MouseModel("TRV_OKA-GM3", 0x1443, 1), 1, {.failGets = true}, 0, 0},
      {"family 3", MouseModel("TRV_OKA-GM4", 0x1444, 3), 3, {}, 1, 0},
      {"family 3 row, family 1 device", MouseModel("TRV_OKA-GM3", 0x1443, 1), 3, {}, 0, 0},
      {"family 0, reads fail", MouseModel("TRV_OKA-GM5", 0x1445, 0), 0, {.failGets = true}, 1, 0},
      {"a family number of the table's own, reads fail", MouseModel("TRV_OKA-GM5", 0x1445, 0), 7,
       {.failGets = true}, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    sim::SimBus bus;
    FindDev find(bus, root_.path());
    const auto mouse = bus.Plug(c.model);
    mouse->SetFaults(c.faults);
    WriteRows({{c.model.product, c.model.pid, c.isStore, "CHIP"}});
    find.LoadDeviceList();
    const DeviceEntry& row = find.Row(0);
    EXPECT_EQ(row.Exist, c.exist);
    EXPECT_EQ(row.PhoneLinkCapable, c.phoneLink);
    EXPECT_EQ(find.FoundList().size(), static_cast<size_t>(c.exist));
    // For a found device, the write handle is on the config usage page and the read handle on the
    // events page, with 8-byte input reports.
    if (c.exist) {
      EXPECT_EQ(row.DevPath, bus.PathOf(mouse));
      ASSERT_TRUE(row.hDevWr);
      ASSERT_TRUE(row.hDevRd);
      EXPECT_EQ(row.hDevWr->Info().usagePage, hid::kUsagePageConfig);
      EXPECT_EQ(row.hDevRd->Info().usagePage, hid::kUsagePageEvents);
      EXPECT_EQ(row.CfgCaps.usagePage, hid::kUsagePageEvents);
      EXPECT_EQ(row.CfgCaps.inputReportLength, 8);
      EXPECT_EQ(row.InfoWord, 255);              // mice are not asked for it
      EXPECT_FALSE(find.FoundList()[0].hDevWr);  // copies hold no handles
    } else {
      EXPECT_FALSE(row.hDevWr);
      EXPECT_FALSE(row.hDevRd);
      EXPECT_TRUE(row.DevPath.empty());
    }
  }
}

// The first and second rows share pid 0x1441. The first row needs the product string to match, and
// the only 0x1441 device is "Some Other Mouse", so it stays absent. The second row does not need a
// match, so it is found on pid alone.
TEST_F(FindDevTest, ProductStringMustMatchOnlyWhenAsked) {
  bus_.Plug(MouseModel("Some Other Mouse", 0x1441, 4));
  bus_.Plug(MouseModel("trv_oka-gm2", 0x1442, 4));
  WriteRows({{"TRV_OKA-GM1", 0x1441, 4, "A", 1},
             {"TRV_OKA-GM1", 0x1441, 4, "B", 0},
             {"TRV_OKA-GM2", 0x1442, 4, "C", 1}});
  find_.LoadDeviceList();
  EXPECT_EQ(find_.Row(0).Exist, 0);
  EXPECT_EQ(find_.Row(1).Exist, 1);
  EXPECT_EQ(find_.Row(2).Exist, 1);  // letter case does not matter
}

// All three rows match the one device on pid alone. FoundList keeps one copy per distinct
// ChipString, so "second" is left out because it repeats "SAME".
TEST_F(FindDevTest, RowsSharingADeviceAndAChipEnterFoundListOnce) {
  bus_.Plug("gm1");
  WriteRows(
      {{"first", 0x1441, 4, "SAME", 0}, {"second", 0x1441, 4, "SAME", 0}, {"third", 0x1441, 4, "OTHER", 0}});
  find_.LoadDeviceList();
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(find_.Row(i).Exist, 1) << i;
  ASSERT_EQ(find_.FoundList().size(), 2u);
  EXPECT_EQ(find_.FoundList()[0].DevName, "first");
  EXPECT_EQ(find_.FoundList()[1].DevName, "third");
  // After a full load the copies carry Exist 0, while the rows they come from have 1.
  for (const DeviceEntry& copy : find_.FoundList()) EXPECT_EQ(copy.Exist, 0);
}

// A row named "Null" is skipped both by arrival events and by LoadDeviceList, even when a matching
// node is on the bus.
TEST_F(FindDevTest, PlaceholderRowsAreNeverScanned) {
  Watch();
  WriteRows({{"Null", 0x1040, 0, "OKA_KB4", 1, 2, "Keyboard"}});
  find_.LoadDeviceList();
  bus_.Plug(MouseModel("Null", 0x1040, 0));
  EXPECT_EQ(Deliver(), 0);
  EXPECT_EQ(find_.Row(0).Exist, 0);
  EXPECT_EQ(find_.Discover(0), 1);  // the device is there: only the name keeps it out
  bus_.Plug(MouseModel("Null", 0x1040, 0));
  find_.LoadDeviceList();
  EXPECT_EQ(find_.Row(0).Exist, 0);
  EXPECT_TRUE(find_.FoundList().empty());
}

// A DevType 2 row with IsStore 0 is found. It reads InfoWord from the device's answer, 0x1001
// (4097) here, and its write handle becomes the current handle.
TEST_F(FindDevTest, NonMouseRowReadsInfoWordAndBecomesCurrent) {
  bus_.Plug(MouseModel("TRV_OKA-KB1", 0x2351, 4));
  WriteRows({{"TRV_OKA-KB1", 0x2351, 0, "OKA_KB1", 1, 2, "Keyboard"}});
  find_.LoadDeviceList();
  const DeviceEntry& row = find_.Row(0);
  ASSERT_EQ(row.Exist, 1);
  EXPECT_EQ(row.InfoWord, 0x01 + 256 * 0x10);  // bytes 14 and 15 of the answer
  EXPECT_EQ(CurrentHandle(), row.hDevWr);
}

// The rows start absent because nothing is plugged yet. Each arrival that opens a row returns 1,
// and GetFindDevID reports the vendor and product of the latest device found.
TEST_F(FindDevTest, ArrivalOpensAbsentRows) {
  Watch();
  WriteRows({{"TRV_OKA-GM1", 0x1441, 4, "OKA_GM1"}, {"TRV_OKA-GM2", 0x1442, 4, "OKA_GM2"}});
  find_.LoadDeviceList();
  EXPECT_EQ(find_.Row(0).Exist, 0);

  bus_.Plug("gm1");
  EXPECT_EQ(Deliver(), 1);
  EXPECT_EQ(find_.Row(0).Exist, 1);
  EXPECT_EQ(find_.Row(1).Exist, 0);
  EXPECT_EQ(find_.GetFindDevID(), (std::pair<int, int>{0x30FA, 0x1441}));
  ASSERT_EQ(find_.FoundList().size(), 1u);
  EXPECT_EQ(find_.FoundList()[0].ChipString, "OKA_GM1");

  bus_.Plug("gm2");
  EXPECT_EQ(Deliver(), 1);
  EXPECT_EQ(find_.GetFindDevID(), (std::pair<int, int>{0x30FA, 0x1442}));
  ASSERT_EQ(find_.FoundList().size(), 2u);  // rebuilt: the present row is listed again

  // A second node of a present device changes nothing.
  const auto handle = find_.Row(0).hDevWr;
  bus_.Plug("gm1");
  EXPECT_EQ(Deliver(), 0);
  EXPECT_EQ(find_.Row(0).hDevWr, handle);
}

// An event whose collections hold only the generic mouse collection (usage page 0x01, usage 0x02)
// is ignored, both on arrival and on removal. It opens nothing and leaves GetFindDevID at {0, 0}.
// The same arrival counts once it carries the collections the simulator gives gm1.
TEST_F(FindDevTest, EventsOfNodesWithoutVendorCollectionAreIgnored) {
  WriteRows({{"TRV_OKA-GM1", 0x1441, 4, "OKA_GM1"}});
  find_.LoadDeviceList();
  bus_.Plug("gm1");  // not watched: the test hands in its own events

  hid::ChangeEvent event;
  event.kind = hid::ChangeKind::Arrival;
  event.vid = 0x30FA;
  event.pid = 0x1441;
  event.path = "sim:9";
  hid::CollectionInfo mouseCollection;
  mouseCollection.usagePage = 0x01;
  mouseCollection.usage = 0x02;
  event.collections = {mouseCollection};
  EXPECT_EQ(find_.OnDeviceChange(event), 0);
  EXPECT_EQ(find_.Row(0).Exist, 0);
  EXPECT_EQ(find_.GetFindDevID(), (std::pair<int, int>{0, 0}));

  event.kind = hid::ChangeKind::Arrival;
  event.collections = sim::SimBus::Collections(*sim::FindModel("gm1"), "sim:1");
  EXPECT_EQ(find_.OnDeviceChange(event), 1);
  event.kind = hid::ChangeKind::Removal;
  event.collections = {mouseCollection};
  EXPECT_EQ(find_.OnDeviceChange(event), 0);
  EXPECT_EQ(find_.Row(0).Exist, 1);
}

// Logging goes to a temporary file so the removal messages can be read back. Rows 1 and 2 both
// match gm1: row 1 is a DevType 2 row with pid 0x1441 and no product-name check. Row 0 needs pid
// 0x1443, which is never plugged.
TEST_F(FindDevTest, RemovalForgetsTheDeviceAndClosesItsHandles) {
  Watch();
  testing::TempDir logDir;
  log::Log::Instance().setLogPath(logDir / "TestLog", false);

  WriteRows({{"TRV_OKA-GM3", 0x1443, 1, "OKA_GM3"},
             {"TRV_OKA-KB1", 0x1441, 0, "OKA_KB1", 0, 2, "Keyboard"},
             {"TRV_OKA-GM1", 0x1441, 4, "OKA_GM1"}});
  find_.LoadDeviceList();
  const auto mouse = bus_.Plug("gm1");
  ASSERT_EQ(Deliver(), 1);
  ASSERT_EQ(find_.Row(2).Exist, 1);
  ASSERT_EQ(find_.Row(1).Exist, 1);
  // The keyboard row reads the same InfoWord as in the test above: 0x01 + 256 * 0x10.
  EXPECT_EQ(find_.Row(1).InfoWord, 0x1001);
  std::weak_ptr<hid::Handle> wr = find_.Row(2).hDevWr;
  std::weak_ptr<hid::Handle> rd = find_.Row(2).hDevRd;
  SetCurrentHandle(find_.Row(2).hDevWr);

  ASSERT_TRUE(bus_.Unplug(mouse));
  EXPECT_EQ(Deliver(), 1);
  // Removal resets every row on that device. The expired weak pointers show that no owning
  // reference to the old handles remains. The current handle is cleared because it pointed at one
  // of them, while GetFindDevID keeps the last device found.
  for (size_t i : {1u, 2u}) {
    const DeviceEntry& row = find_.Row(i);
    EXPECT_EQ(row.Exist, 0);
    EXPECT_TRUE(row.DevPath.empty());
    EXPECT_EQ(row.InfoWord, 255);
    EXPECT_FALSE(row.hDevWr);
    EXPECT_FALSE(row.hDevRd);
  }
  EXPECT_TRUE(wr.expired());
  EXPECT_TRUE(rd.expired());
  EXPECT_FALSE(CurrentHandle());
  EXPECT_EQ(find_.GetFindDevID(), (std::pair<int, int>{0x30FA, 0x1441}));

  log::Log::Instance().Flush();
  std::string text;
  ASSERT_TRUE(platform::ReadFile(logDir / "TestLog.txt", text));
  EXPECT_NE(text.find("remove Device i = 1"), std::string::npos);
  EXPECT_NE(text.find("remove Device i = 2"), std::string::npos);
}

// The device has two nodes, and only the second is unplugged. The row stays present but is
// re-opened, and the current handle follows the new write handle.
TEST_F(FindDevTest, RemovalOfAnotherNodeKeepsAReachableDevicePresent) {
  Watch();
  WriteRows({{"TRV_OKA-GM1", 0x1441, 4, "OKA_GM1"}});
  find_.LoadDeviceList();
  bus_.Plug("gm1");
  const auto second = bus_.Plug("gm1");
  ASSERT_EQ(Deliver(), 1);
  std::weak_ptr<hid::Handle> before = find_.Row(0).hDevWr;
  SetCurrentHandle(find_.Row(0).hDevWr);

  bus_.Unplug(second);
  EXPECT_EQ(Deliver(), 1);
  const DeviceEntry& row = find_.Row(0);
  EXPECT_EQ(row.Exist, 1);
  ASSERT_TRUE(row.hDevWr);
  EXPECT_TRUE(before.expired());  // re-opened, the old handles closed
  EXPECT_EQ(CurrentHandle(), row.hDevWr);
  ASSERT_EQ(find_.FoundList().size(), 1u);
  EXPECT_EQ(find_.FoundList()[0].Exist, 1);  // claimed by the present row
}

}  // namespace
}  // namespace pelmora::device
