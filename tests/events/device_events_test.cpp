// The bundle the main window keeps: selection changes hand the listening
// over, the output path follows the selected family.
#include "app/device_events.h"

#include "events_fixture.h"

namespace pelmora::device {
namespace {

using testing::KeyDown;
using testing::KeyUp;
using testing::MakeMacro;

class RecordingSinkHandle : public platform::InputSink {
 public:
  explicit RecordingSinkHandle(testing::RecordingInputSink& inner) : inner_(inner) {}
  bool Key(uint16_t c, bool d) override { return inner_.Key(c, d); }
  bool Button(platform::MouseButton b, bool d) override { return inner_.Button(b, d); }
  bool Move(int x, int y) override { return inner_.Move(x, y); }
  bool IsButtonDown(platform::MouseButton b) override { return inner_.IsButtonDown(b); }
  std::string Name() const override { return inner_.Name(); }

 private:
  testing::RecordingInputSink& inner_;
};

TEST_F(EventsTest, SelectionChangesHandOverAndPickTheOutputPath) {
  app::DeviceEvents events(window_, bindings_, std::make_unique<RecordingSinkHandle>(inputSink_),
                      [] { return macro::RandomDelaySettings{}; });
  events.Start();
  bindings_.Bind(1, 50, MakeMacro(macro::kCycleTimes, 1, {KeyDown(4, 1), KeyUp(4, 1)}));

  Plug("gm1");  // device family: the relay plays
  const ListenTarget first = target_;
  auto firstMouse = mouse_;
  events.Listen(first);
  ASSERT_TRUE(firstMouse->Press(SlotOf(1)));
  ASSERT_TRUE(firstMouse->Release(SlotOf(1)));
  ASSERT_TRUE(events.player().WaitRuns(1, std::chrono::seconds(5)));
  EXPECT_FALSE(Relayed().empty());
  EXPECT_TRUE(inputSink_.Lines().empty());

  Plug("gm5");  // a family-0 mouse is selected: local input plays
  events.Listen(target_);
  EXPECT_EQ(events.threadIds().size(), 2u);  // the first leaves at its next wake-up
  ASSERT_TRUE(mouse_->Press(SlotOf(1)));
  ASSERT_TRUE(mouse_->Release(SlotOf(1)));
  ASSERT_TRUE(events.player().WaitRuns(2, std::chrono::seconds(5)));
  EXPECT_EQ(inputSink_.Lines(), (std::vector<std::string>{"key 30 down", "key 30 up"}));
  SetCurrentHandle(nullptr);
}

}  // namespace
}  // namespace pelmora::device
