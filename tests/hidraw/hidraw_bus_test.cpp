// The hidraw backend end to end: hidapi and libudev talk to a fake node
// whose firmware is the emulated mouse.

#include "hid/hidraw_bus.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "hidraw/descriptors.h"
#include "hidraw/fake_hidraw_mouse.h"
#include "sim/emulated_mouse.h"

namespace pelmora::hid {
namespace {

using testing::FakeHidrawMouse;
using namespace std::chrono_literals;

// Memory protocol sub-operations of command 0x18.
constexpr uint8_t kStage = 0x03, kProgram = 0x09, kSelect = 0x05, kEnd = 0x00;

std::vector<uint8_t> MemoryCommand(uint8_t sub, uint8_t index, uint16_t start, uint8_t value,
                                   uint8_t length) {
  return {7,
          0x18,
          sub,
          index,
          static_cast<uint8_t>(start & 0xFF),
          static_cast<uint8_t>(start >> 8),
          value,
          static_cast<uint8_t>(length - 1)};
}

// Collects bus events from the watcher thread.
class EventQueue {
 public:
  void Push(const ChangeEvent& event) {
    {
      std::lock_guard lock(mutex_);
      events_.push_back(event);
    }
    cv_.notify_all();
  }
  // Waits for the next event; a generous bound keeps a broken watcher from
  // hanging the suite (it is not a speed check).
  bool Pop(ChangeEvent& event, std::chrono::milliseconds bound = 10s) {
    std::unique_lock lock(mutex_);
    if (!cv_.wait_for(lock, bound, [this] { return !events_.empty(); })) return false;
    event = events_.front();
    events_.pop_front();
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<ChangeEvent> events_;
};

class HidrawBusTest : public ::testing::Test {
 protected:
  std::vector<CollectionInfo> NodeCollections() {
    std::vector<CollectionInfo> mine;
    for (const CollectionInfo& c : bus.Enumerate())
      if (c.path == FakeHidrawMouse::kNode) mine.push_back(c);
    return mine;
  }
  CollectionInfo Collection(uint16_t usagePage) {
    for (const CollectionInfo& c : NodeCollections())
      if (c.usagePage == usagePage) return c;
    ADD_FAILURE() << "no collection with usage page " << std::hex << usagePage;
    return {};
  }
  HandlePtr OpenOrFail(uint16_t usagePage, Access access) {
    OpenResult result = bus.Open(Collection(usagePage), access);
    EXPECT_TRUE(result.handle) << "errno " << result.error;
    return result.handle;
  }

  sim::EmulatedMouse firmware{*sim::FindModel("gm1")};
  FakeHidrawMouse node{firmware, testing::kVendorDescriptor};
  HidrawBus bus;
};

void ExpectVendorCollections(const std::vector<CollectionInfo>& collections) {
  ASSERT_EQ(collections.size(), 2u);
  for (const CollectionInfo& c : collections) {
    EXPECT_EQ(c.path, FakeHidrawMouse::kNode);
    EXPECT_EQ(c.vid, 0x30FA);
    EXPECT_EQ(c.pid, 0x1441);
    EXPECT_EQ(c.usage, 1);
  }
  EXPECT_EQ(collections[0].usagePage, kUsagePageConfig);
  EXPECT_EQ(collections[1].usagePage, kUsagePageEvents);
}

TEST_F(HidrawBusTest, EnumerationListsBothVendorCollectionsOfTheNode) {
  node.Plug();
  const std::vector<CollectionInfo> collections = NodeCollections();
  ExpectVendorCollections(collections);
  ASSERT_EQ(collections.size(), 2u);
  const CollectionInfo& config = collections[0];
  const CollectionInfo& events = collections[1];
  EXPECT_EQ(config.product, "TRV_OKA-GM1");
  EXPECT_EQ(events.product, "TRV_OKA-GM1");
  EXPECT_EQ(config.interfaceNumber, 0);
  EXPECT_EQ(config.featureReportLength, 32);
  EXPECT_EQ(config.inputReportLength, 0);
  EXPECT_EQ(config.outputReportLength, 0);
  EXPECT_EQ(events.inputReportLength, 8);
  EXPECT_EQ(events.featureReportLength, 0);
}

// hidapi 0.13 also lists nested collections that carry a usage (here the
// mouse's Pointer collection); the bus lists top-level collections only.
TEST(HidrawBusNode, ListsTopLevelCollectionsOnly) {
  sim::EmulatedMouse firmware{*sim::FindModel("gm1")};
  std::vector<uint8_t> descriptor = testing::kBootMouseDescriptor;
  descriptor.insert(descriptor.end(), testing::kVendorDescriptor.begin(), testing::kVendorDescriptor.end());
  FakeHidrawMouse node{firmware, descriptor};
  HidrawBus bus;
  node.Plug();
  std::vector<std::pair<uint16_t, uint16_t>> usages;
  for (const CollectionInfo& c : bus.Enumerate())
    if (c.path == FakeHidrawMouse::kNode) usages.emplace_back(c.usagePage, c.usage);
  const std::vector<std::pair<uint16_t, uint16_t>> expected = {
      {0x0001, 2}, {kUsagePageConfig, 1}, {kUsagePageEvents, 1}};
  EXPECT_EQ(usages, expected);
}

// The test process runs in the "C" locale, where hidapi's own conversion
// loses non-ASCII product names.
TEST(HidrawBusNode, NonAsciiProductNameArrivesInUtf8) {
  sim::Model model = *sim::FindModel("gm1");
  model.product = "Pelmora Maus \u00dcber \u2713";
  sim::EmulatedMouse firmware{model};
  FakeHidrawMouse node{firmware, testing::kVendorDescriptor};
  HidrawBus bus;
  node.Plug();
  std::vector<std::string> products;
  for (const CollectionInfo& c : bus.Enumerate())
    if (c.path == FakeHidrawMouse::kNode) products.push_back(c.product);
  EXPECT_EQ(products, std::vector<std::string>(2, model.product));
}

TEST_F(HidrawBusTest, FeatureReportsReachTheFirmwareAndComeBack) {
  node.Plug();
  HandlePtr config = OpenOrFail(kUsagePageConfig, Access::Write);
  ASSERT_TRUE(config);

  // Write 0xA5 at 0x0123 with the memory protocol (its waits included) ...
  const uint16_t address = 0x0120;
  ASSERT_TRUE(config->SetFeature(MemoryCommand(kStage, 3, address, 0xA5, 8)));
  std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(config->SetFeature(MemoryCommand(kProgram, 0, address, 0, 8)));
  std::this_thread::sleep_for(13ms);
  ASSERT_TRUE(config->SetFeature(MemoryCommand(kEnd, 0, 0, 0, 1)));
  EXPECT_EQ(firmware.Programmed()[address + 3], 0xA5);

  // ... and read it back: select the byte, then the 8-byte get carries it.
  ASSERT_TRUE(config->SetFeature(MemoryCommand(kSelect, 3, address, 0, 8)));
  std::vector<uint8_t> status(8, 0);
  status[0] = 7;
  ASSERT_EQ(config->GetFeature(status), 8);
  EXPECT_EQ(status[0], 7);
  EXPECT_EQ(status[1], 0xA5);
  EXPECT_EQ(firmware.violations().Total(), 0);

  // The 32-byte identity get arrives whole and as the firmware answers it.
  std::vector<uint8_t> identity(32, 0), direct(32, 0);
  identity[0] = direct[0] = 7;
  ASSERT_EQ(config->GetFeature(identity), 32);
  ASSERT_EQ(firmware.GetFeature(direct), 32);
  EXPECT_EQ(identity, direct);
  EXPECT_EQ(identity[17], 0x5A);  // phone-link signature of this model
  EXPECT_EQ(identity[18], 0xA5);
}

TEST_F(HidrawBusTest, ShortOrRefusedFeatureTransfersFail) {
  node.Plug();
  HandlePtr config = OpenOrFail(kUsagePageConfig, Access::Write);
  ASSERT_TRUE(config);
  std::vector<uint8_t> report(16, 0);
  report[0] = 7;

  firmware.SetFaults({.shortGet = 5});
  EXPECT_EQ(config->GetFeature(report), -1);
  firmware.SetFaults({.failGets = true});
  EXPECT_EQ(config->GetFeature(report), -1);
  EXPECT_EQ(errno, EPIPE);  // a stalled transfer, not a device that went away
  firmware.SetFaults({.failSetsAfter = 0});
  EXPECT_FALSE(config->SetFeature(MemoryCommand(kEnd, 0, 0, 0, 1)));
  EXPECT_EQ(errno, EPIPE);
  // A report the firmware does not take (wrong id) is refused too.
  firmware.SetFaults({});
  EXPECT_FALSE(config->SetFeature(std::vector<uint8_t>{9, 0x18, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(config->GetFeature(report), 16);
}

TEST_F(HidrawBusTest, ButtonPressArrivesAsInputReport) {
  node.Plug();
  HandlePtr events = OpenOrFail(kUsagePageEvents, Access::Read);
  HandlePtr config = OpenOrFail(kUsagePageConfig, Access::Write);
  ASSERT_TRUE(events && config);
  std::vector<uint8_t> buffer(events->Info().inputReportLength, 0xEE);

  // Nothing queued: the wait ends empty.
  EXPECT_EQ(events->ReadInput(buffer, 50), 0);

  ASSERT_TRUE(firmware.Press(3));
  ASSERT_EQ(events->ReadInput(buffer, 5000), 8);
  EXPECT_EQ(buffer[0], 6);
  EXPECT_EQ(buffer[1], 3 + 240);
  EXPECT_EQ(buffer[2] & 0x80, 0);  // pressed
  // The report was consumed: the node no longer looks readable.
  EXPECT_EQ(events->ReadInput(buffer, 50), 0);

  // A reader blocked without a time limit does not hold up feature reports
  // on the configuration handle, and wakes on the next report.
  auto blocked = std::async(std::launch::async, [&] {
    std::vector<uint8_t> b(8);
    const int got = events->ReadInput(b, -1);
    return std::make_pair(got, b);
  });
  std::vector<uint8_t> status(8, 0);
  status[0] = 7;
  EXPECT_EQ(config->GetFeature(status), 8);
  ASSERT_TRUE(firmware.Release(3));
  if (blocked.wait_for(10s) != std::future_status::ready) {
    // Unplugging fails the pending read, so the test ends instead of hanging.
    ADD_FAILURE() << "the blocked read did not wake on the released button";
    node.Unplug();
  }
  const auto [got, report] = blocked.get();
  ASSERT_EQ(got, 8);
  EXPECT_EQ(report[1], 3 + 240);
  EXPECT_NE(report[2] & 0x80, 0);  // released
}

// A listener being replaced may still read while its successor starts on
// the same handle: one report wakes one of them, and the other's wait still
// ends at its time limit instead of blocking until the next report.
TEST_F(HidrawBusTest, TwoReadersOfOneHandleTakeTurns) {
  node.Plug();
  HandlePtr events = OpenOrFail(kUsagePageEvents, Access::Read);
  ASSERT_TRUE(events);
  auto read = [&] {
    std::vector<uint8_t> b(8);
    return events->ReadInput(b, 1000);
  };
  auto first = std::async(std::launch::async, read);
  auto second = std::async(std::launch::async, read);
  std::this_thread::sleep_for(100ms);  // lets both start waiting
  ASSERT_TRUE(firmware.Press(3));
  if (first.wait_for(10s) != std::future_status::ready || second.wait_for(10s) != std::future_status::ready) {
    ADD_FAILURE() << "a reader stayed blocked after the other took the report";
    node.Unplug();  // fails the pending read, so the test ends
  }
  const int a = first.get(), b = second.get();
  EXPECT_EQ(std::max(a, b), 8);
  EXPECT_EQ(std::min(a, b), 0);
}

TEST_F(HidrawBusTest, ArrivalAndRemovalReachTheWatcher) {
  EventQueue queue;
  bus.Watch([&queue](const ChangeEvent& e) { queue.Push(e); });

  node.Plug();
  ChangeEvent arrival;
  ASSERT_TRUE(queue.Pop(arrival));
  EXPECT_EQ(arrival.kind, ChangeKind::Arrival);
  EXPECT_EQ(arrival.vid, 0x30FA);
  EXPECT_EQ(arrival.pid, 0x1441);
  EXPECT_EQ(arrival.path, FakeHidrawMouse::kNode);
  ExpectVendorCollections(arrival.collections);
  EXPECT_TRUE(arrival.HasVendorCollection());
  // The node was complete when announced: its descriptor was readable.
  ASSERT_EQ(arrival.collections.size(), 2u);
  EXPECT_EQ(arrival.collections[0].featureReportLength, 32);
  EXPECT_EQ(arrival.collections[1].inputReportLength, 8);

  node.Unplug();
  ChangeEvent removal;
  ASSERT_TRUE(queue.Pop(removal));
  EXPECT_EQ(removal.kind, ChangeKind::Removal);
  EXPECT_EQ(removal.vid, 0x30FA);
  EXPECT_EQ(removal.pid, 0x1441);
  EXPECT_EQ(removal.path, FakeHidrawMouse::kNode);
  // The node is gone; the event still tells it carried our collections.
  ExpectVendorCollections(removal.collections);
  EXPECT_TRUE(removal.HasVendorCollection());

  ChangeEvent extra;
  EXPECT_FALSE(queue.Pop(extra, 500ms)) << "one node, one arrival, one removal";
  bus.Watch({});  // joins the watcher
}

TEST_F(HidrawBusTest, UnplugWhileOpenFailsTransfersWithoutHanging) {
  node.Plug();
  const CollectionInfo configInfo = Collection(kUsagePageConfig);
  HandlePtr events = OpenOrFail(kUsagePageEvents, Access::Read);
  HandlePtr config = OpenOrFail(kUsagePageConfig, Access::Write);
  ASSERT_TRUE(events && config);

  // One reader waits in poll (time limit), one in a blocking read.
  auto polling = std::async(std::launch::async, [&] {
    std::vector<uint8_t> b(8);
    return events->ReadInput(b, 60000);
  });
  OpenResult second = bus.Open(Collection(kUsagePageEvents), Access::Read);
  ASSERT_TRUE(second.handle);
  auto blocking = std::async(std::launch::async, [&] {
    std::vector<uint8_t> b(8);
    return second.handle->ReadInput(b, -1);
  });

  node.Unplug();
  EXPECT_EQ(polling.get(), -1);
  EXPECT_EQ(blocking.get(), -1);
  std::vector<uint8_t> report(8, 0);
  report[0] = 7;
  // The reason stays readable, so an unplug is told apart from a refusal.
  EXPECT_FALSE(config->SetFeature(report));
  EXPECT_EQ(errno, ENODEV);
  EXPECT_EQ(config->GetFeature(report), -1);
  EXPECT_EQ(errno, ENODEV);
  std::vector<uint8_t> buffer(8);
  EXPECT_EQ(events->ReadInput(buffer, 0), -1);

  // The node is gone: it is no longer listed and cannot be opened again.
  EXPECT_TRUE(NodeCollections().empty());
  const OpenResult again = bus.Open(configInfo, Access::Write);
  EXPECT_FALSE(again.handle);
  EXPECT_EQ(again.error, ENOENT);
}

TEST_F(HidrawBusTest, NodeWithoutPermissionIsReportedAsSuch) {
  node.Plug();
  const CollectionInfo config = Collection(kUsagePageConfig);
  OpenResult result;
  if (geteuid() != 0) {
    node.SetNodeMode(0);
    result = bus.Open(config, Access::Write);
  } else {
    // Root may open anything: open as "nobody" from a thread of its own (the
    // raw system call changes the ids of the calling thread only).
    node.SetNodeMode(0600);
    bool dropped = false;
    std::thread([&] {
      if (syscall(SYS_setresuid, 65534, 65534, 0) != 0) return;
      dropped = true;
      result = bus.Open(config, Access::Write);
      if (syscall(SYS_setresuid, 0, 0, 0) != 0) std::abort();
    }).join();
    if (!dropped) GTEST_SKIP() << "cannot change user ids here";
  }
  EXPECT_FALSE(result.handle);
  EXPECT_EQ(result.error, EACCES);
}

}  // namespace
}  // namespace pelmora::hid
