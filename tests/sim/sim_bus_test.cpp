/*
 * Tests SimBus as an HID backend. Each plugged emulated mouse appears as two collections, a
 * configuration one and an events one, under a "sim:" path. Handles opened on those collections
 * forward reports to the mouse and fail once it is unplugged. Arrival and removal events reach a
 * Watch listener on a thread other than the caller's, and WaitIdle waits until they have been
 * delivered.
 */
#include "sim/sim_bus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <thread>

namespace pelmora::sim {
namespace {

using Bytes = std::vector<uint8_t>;

// Returns a pointer into list, so the list must outlive every use of the result.
const hid::CollectionInfo* FindCollection(const std::vector<hid::CollectionInfo>& list,
                                          const std::string& path, uint16_t usagePage) {
  for (const auto& c : list)
    if (c.path == path && c.usagePage == usagePage) return &c;
  return nullptr;
}

TEST(SimBusTest, EnumeratesBothCollectionsOfEachMouse) {
  SimBus bus;
  auto a = bus.Plug("gm1");
  auto b = bus.Plug("gm3");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(bus.Plug("nosuch"), nullptr);
  const auto list = bus.Enumerate();
  // Two mice with two collections each give four entries.
  ASSERT_EQ(list.size(), 4u);
  const std::string path = bus.PathOf(b);
  EXPECT_EQ(path.rfind("sim:", 0), 0u);
  EXPECT_NE(path, bus.PathOf(a));

  const auto* config = FindCollection(list, path, hid::kUsagePageConfig);
  const auto* events = FindCollection(list, path, hid::kUsagePageEvents);
  ASSERT_TRUE(config && events);
  EXPECT_EQ(config->usage, 1);
  EXPECT_EQ(events->usage, 1);
  EXPECT_EQ(config->vid, 0x30FA);
  EXPECT_EQ(config->pid, 0x1443);
  EXPECT_EQ(config->product, "TRV_OKA-GM3");
  EXPECT_EQ(config->featureReportLength, 32);
  EXPECT_EQ(events->inputReportLength, 8);
}

TEST(SimBusTest, HandlesForwardToTheMouseAndFailOnceUnplugged) {
  SimBus bus;
  auto mouse = bus.Plug("gm2");
  const auto list = bus.Enumerate();
  const std::string path = bus.PathOf(mouse);
  // Open returns the handle together with an error code; the code is checked below when the handle
  // is null.
  auto wr = bus.Open(*FindCollection(list, path, hid::kUsagePageConfig), hid::Access::Write);
  auto rd = bus.Open(*FindCollection(list, path, hid::kUsagePageEvents), hid::Access::Read);
  ASSERT_TRUE(wr.handle && rd.handle);
  EXPECT_EQ(rd.handle->Info().usagePage, hid::kUsagePageEvents);

  ASSERT_TRUE(wr.handle->SetFeature(Bytes{7, 0x17, 0x00, 0xCD, 0, 0, 0, 0}));
  EXPECT_EQ(mouse->Emitted(), std::vector<std::string>{"consumer 00CD"});
  Bytes get(16, 0);
  get[0] = 7;
  EXPECT_EQ(wr.handle->GetFeature(get), 16);

  // A short answer is a failed transfer at the handle.
  mouse->SetFaults({.shortGet = 4});
  EXPECT_EQ(wr.handle->GetFeature(get), -1);
  mouse->SetFaults({});

  // Starting at 1 means a result of -1 can only come from the read itself.
  std::atomic<int> readResult{1};
  std::thread reader([&] {
    Bytes buf(8, 0);
    readResult = rd.handle->ReadInput(buf, -1);
  });
  // Gives the reader time to block inside ReadInput before the unplug.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(bus.Unplug(mouse));
  reader.join();
  EXPECT_EQ(readResult, -1);
  EXPECT_FALSE(wr.handle->SetFeature(Bytes{7, 0x17, 0x00, 0xCD, 0, 0, 0, 0}));
  EXPECT_EQ(wr.handle->GetFeature(get), -1);
  // The mouse is already gone, so a second unplug reports false.
  EXPECT_FALSE(bus.Unplug(mouse));
  EXPECT_TRUE(bus.Enumerate().empty());
  // This collection info was captured before the unplug, so opening it now fails with ENOENT.
  const auto again = bus.Open(list.front(), hid::Access::Write);
  EXPECT_EQ(again.handle, nullptr);
  EXPECT_EQ(again.error, ENOENT);
}

TEST(SimBusTest, ReadInputDeliversButtonReports) {
  SimBus bus;
  auto mouse = bus.Plug("gm1");
  const auto list = bus.Enumerate();
  auto rd = bus.Open(*FindCollection(list, bus.PathOf(mouse), hid::kUsagePageEvents), hid::Access::Read);
  ASSERT_TRUE(rd.handle);
  // The press comes from another thread while ReadInput waits without a timeout; 244 in the report
  // is 240 plus button 4.
  std::thread presser([&] { mouse->Press(4); });
  Bytes buf(8, 0);
  EXPECT_EQ(rd.handle->ReadInput(buf, -1), 8);
  presser.join();
  EXPECT_EQ(buf, (Bytes{6, 244, 0, 0, 0, 0, 0, 0}));
}

TEST(SimBusTest, WatchDeliversArrivalAndRemovalFromTheBusThread) {
  SimBus bus;
  std::mutex m;
  std::vector<hid::ChangeEvent> seen;
  std::vector<std::thread::id> threads;
  bus.Watch([&](const hid::ChangeEvent& e) {
    std::lock_guard lock(m);
    seen.push_back(e);
    threads.push_back(std::this_thread::get_id());
  });
  auto mouse = bus.Plug("gm4");
  const std::string path = bus.PathOf(mouse);
  bus.Unplug(mouse);
  // Waits until both events have reached the listener, so seen is complete when it is read below.
  bus.WaitIdle();

  std::lock_guard lock(m);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].kind, hid::ChangeKind::Arrival);
  EXPECT_EQ(seen[1].kind, hid::ChangeKind::Removal);
  for (const auto& e : seen) {
    EXPECT_EQ(e.path, path);
    EXPECT_EQ(e.vid, 0x30FA);
    EXPECT_EQ(e.pid, 0x1444);
    EXPECT_EQ(e.collections.size(), 2u);
    EXPECT_TRUE(e.HasVendorCollection());
  }
  // The listener never ran on the test thread.
  for (const auto& id : threads) EXPECT_NE(id, std::this_thread::get_id());
}

TEST(SimBusTest, StoppedWatchHearsNothingAndListenerMayReplaceItself) {
  SimBus bus;
  std::atomic<int> calls{0};
  bus.Watch([&](const hid::ChangeEvent&) {
    ++calls;
    bus.Watch({});  // stop after the first event, from inside the listener
  });
  auto a = bus.Plug("gm1");
  // The listener stopped the watch during gm1's arrival, so gm2's arrival and the later removal
  // are not heard.
  bus.Plug("gm2");
  bus.WaitIdle();
  EXPECT_EQ(calls, 1);
  bus.Unplug(a);
  bus.WaitIdle();
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace pelmora::sim
