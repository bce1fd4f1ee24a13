// MacroSendThd on its own: backlog, failed reads.
#include "events_fixture.h"

namespace pelmora::device {
namespace {

// All 150 events are queued before the sender starts and are then posted in order; for example, i
// = 13 posts 13 & 7 = 5 plus (13 % 12) * 256, giving 261.
TEST_F(EventsTest, BacklogOfMoreThanAHundredIsDrained) {
  Plug("gm1");
  for (int i = 0; i < 150; ++i)
    queue_.Push({kRow, DeviceEvent::kButton, 240 + SlotOf(i % 12), i & 7, nullptr, true});
  sender_.Start();
  ASSERT_TRUE(window_.WaitCount(150));
  const auto m = window_.Messages();
  for (int i = 0; i < 150; ++i) EXPECT_EQ(m[i].wParam, (i & 7) + (i % 12) * 256);
}

TEST_F(EventsTest, ProfileThatCannotBeReadIsNotPosted) {
  Plug("gm1");
  mouse_->SetProfile(2);
  sim::Faults faults;
  faults.failGets = true;
  mouse_->SetFaults(faults);
  // Handle runs on the test thread, so the message list can be checked right after it returns,
  // without waiting.
  sender_.Handle({kRow, DeviceEvent::kProfile, 240 + SlotOf(2), 0, target_.hDevWr, true});
  EXPECT_TRUE(window_.Messages().empty());
  mouse_->SetFaults({});
  sender_.Handle({kRow, DeviceEvent::kProfile, 240 + SlotOf(2), 0, target_.hDevWr, true});
  EXPECT_EQ(window_.Messages(), (std::vector<Message>{{false, kMsgProfile, 2 + 2 * 256, kRow}}));
}

}  // namespace
}  // namespace pelmora::device
