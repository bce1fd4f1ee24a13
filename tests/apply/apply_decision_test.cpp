// The stamp comparison before an apply, against the emulated mouse.

#include "device/apply_decision.h"

#include "apply/apply_fixture.h"
#include "device/capability.h"

namespace pelmora::device {
namespace {

class ApplyDecisionTest : public ApplyTest {
 protected:
  // Builds a family-4 request on the recorder handle with the base settings. profileStamp is what
  // the profile last stored (0 meaning none), and force asks for a write even when the stamps
  // match.
  ApplyRequest Request(uint16_t profileStamp, bool force = false) {
    ApplyRequest r;
    r.family = 4;
    r.handle = handle_;
    r.currentHandle = handle_;
    r.apply.SetState(BaseSettings());
    r.profileStamp = profileStamp;
    r.force = force;
    return r;
  }

  // decision.Run returns a running thread; waiting on it before reading the outcome keeps the
  // observer and the recorder settled.
  ApplyOutcome Run(ApplyDecision& decision, ApplyRequest request) {
    auto thread = decision.Run(std::move(request), observer_);
    thread->Wait();
    return thread->outcome();
  }

  // Counts reports whose command byte is the memory command aimed at the program area, i.e. the
  // configuration writes. A skipped apply must leave the count unchanged.
  int MemoryWrites() const {
    int n = 0;
    for (const auto& a : recorder_->attempts())
      if (a.bytes[1] == cmd::kMemory && a.bytes[2] == mem::kProgram) ++n;
    return n;
  }

  std::vector<uint16_t> stored_;
  // Records every stamp the decision hands to the profile store and always reports success.
  ApplyDecision decision_{[this](uint16_t stamp) {
    stored_.push_back(stamp);
    return true;
  }};
};

// Profile stamp 0 never matches, so the first apply writes a stamp of at least 1 and stores it
// once. Asking again with that stamp finds it on the mouse, so the apply is skipped: no memory
// writes and no second store.
TEST_F(ApplyDecisionTest, NewStampIsStoredWrittenAndThenSkipsTheNextApply) {
  auto first = Run(decision_, Request(0));
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first.deviceStamp, 0);
  EXPECT_GE(first.stamp, 1);
  EXPECT_EQ(stored_, std::vector<uint16_t>{first.stamp});
  EXPECT_EQ(mouse_->Stamp(), first.stamp);

  const int writes = MemoryWrites();
  auto second = Run(decision_, Request(first.stamp));
  EXPECT_EQ(second.status, ApplyStatus::Skipped);
  EXPECT_EQ(second.deviceStamp, first.stamp);
  ASSERT_TRUE(observer_.finished.has_value());
  EXPECT_EQ(observer_.finished->status, ApplyStatus::Skipped);
  EXPECT_EQ(MemoryWrites(), writes);  // only the stamp read
  EXPECT_EQ(stored_.size(), 1u);
}

TEST_F(ApplyDecisionTest, ForceWritesEvenWhenTheStampsAreEqual) {
  auto first = Run(decision_, Request(0));
  ASSERT_TRUE(first.ok());
  // Forcing with equal stamps still writes, and the new stamp drawn differs from the one the mouse
  // held.
  auto forced = Run(decision_, Request(first.stamp, true));
  ASSERT_TRUE(forced.ok());
  EXPECT_NE(forced.stamp, first.stamp);
  EXPECT_EQ(mouse_->Stamp(), forced.stamp);
}

TEST_F(ApplyDecisionTest, AFailedStampReadNeverSkipsANeverWrittenProfile) {
  // failGets makes the stamp read fail. The device stamp then stays 0, and that must not count as
  // a match for a profile that never stored one.
  mouse_->SetFaults(sim::Faults{.failGets = true});
  auto result = Run(decision_, Request(0));
  EXPECT_NE(result.status, ApplyStatus::Skipped);
  EXPECT_EQ(result.deviceStamp, 0);
}

TEST_F(ApplyDecisionTest, TheNewStampDiffersFromTheMousesOne) {
  std::vector<uint16_t> draws = {0x0777, 0x0777, 0x0042};
  size_t next = 0;
  // The second argument reads the mouse stamp (fixed at 0x0777) and the third draws candidates.
  // Both draws equal to 0x0777 are rejected, so the third, 0x0042, is used.
  ApplyDecision decision([](uint16_t) { return true; },
                         [](const hid::HandlePtr&) -> uint16_t { return 0x0777; },
                         [&] { return draws[next++]; });
  auto result = Run(decision, Request(5));
  EXPECT_EQ(result.stamp, 0x0042);
  EXPECT_EQ(mouse_->Stamp(), 0x0042);
}

// The device strings follow the stamp block: the mouse is gone after the
// stamp went in but before the strings did. The profile must not keep the
// stamp the half-written mouse now holds.
TEST_F(ApplyDecisionTest, AWriteThatFailsAfterTheStampBlockClearsTheProfilesStamp) {
  ApplyDecision decision(
      [this](uint16_t stamp) {
        stored_.push_back(stamp);
        return true;
      },
      nullptr, [] { return uint16_t{0x4242}; });
  ApplyRequest r = Request(5);
  DeviceFeature feature;
  // Enabling the device string adds the string blocks that follow the stamp block.
  feature.DEV_STRING_EN = 1;
  feature.DEV_STRING = "Pelmora GM1";
  r.apply.SetCapability(feature);
  // As soon as the mouse holds 0x4242 the next progress step unplugs it, so the write fails after
  // the stamp block. The profile then gets 0x4242 and afterwards 0.
  observer_.onProgress = [this](int) {
    if (mouse_->Stamp() == 0x4242) bus_.Unplug(mouse_);
  };
  auto result = Run(decision, std::move(r));
  EXPECT_EQ(result.status, ApplyStatus::Unplugged);
  EXPECT_EQ(stored_, (std::vector<uint16_t>{0x4242, 0}));
}

TEST_F(ApplyDecisionTest, OlderFamiliesAreAlwaysWrittenWithoutAStamp) {
  ApplyRequest r = Request(7);
  // Family 1 is written with no stamp: stamp 0 in the outcome and nothing stored, even though the
  // profile claims 7.
  r.family = 1;
  auto result = Run(decision_, std::move(r));
  EXPECT_TRUE(result.ok());
  EXPECT_EQ(result.stamp, 0);
  EXPECT_TRUE(stored_.empty());
}

// A first apply holds the mouse, yet decision_.Run must return at once. The second's first report
// comes after the first's last, it reads the first's 0x0101 as the device stamp, and the mouse
// sees no protocol violations.
TEST_F(ApplyDecisionTest, StampCheckWaitsForARunningApplyWithoutBlockingTheCaller) {
  hid::HandlePtr inner2 = sim::OpenConfigHandle(bus_, mouse_);
  auto recorder2 = std::make_shared<RecordingHandle>(inner2);

  RecordingObserver running;
  ApplyThd first(Job(BaseSettings(), 0x0101), running);
  // Let the first apply get going before the second is asked for.
  while (recorder_->attempts().empty()) std::this_thread::yield();
  ApplyRequest r = Request(0);
  r.handle = recorder2;
  r.currentHandle = recorder2;
  auto second = decision_.Run(std::move(r), observer_);
  {
    std::lock_guard<std::mutex> lock(running.mutex);
    EXPECT_FALSE(running.finished.has_value());  // Run came back while the first still writes
  }
  first.Wait();
  second->Wait();
  ASSERT_TRUE(first.outcome().ok());
  ASSERT_TRUE(second->outcome().ok());
  EXPECT_EQ(second->outcome().deviceStamp, 0x0101);
  EXPECT_GT(recorder2->attempts().front().at, recorder_->attempts().back().at);
  EXPECT_EQ(mouse_->violations().Total(), 0);
  EXPECT_EQ(mouse_->Stamp(), second->outcome().stamp);
}

}  // namespace
}  // namespace pelmora::device
