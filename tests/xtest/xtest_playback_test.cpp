// A short macro played through the XTest backend into a private Xvfb
// server, observed by a second X client through XInput2 raw events.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "macro/local_playback_output.h"
#include "macro/software_macro_player.h"
#include "platform/input_sink.h"
#include "support/macro_builder.h"
#include "support/xvfb.h"

// Last: Xlib defines macros (None, Status, Bool) that clash with C++ headers.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace pelmora::macro {
namespace {

using pelmora::testing::Xvfb;

struct RawEvent {
  int type;
  int detail;
  std::chrono::steady_clock::time_point received;
};

// The second client: raw key, button and motion events of every device.
class Observer {
 public:
  explicit Observer(const std::string& name) : display_(XOpenDisplay(name.c_str())) {
    if (!display_) return;
    int event = 0, error = 0;
    if (!XQueryExtension(display_, "XInputExtension", &opcode_, &event, &error)) return;
    int major = 2, minor = 0;
    if (XIQueryVersion(display_, &major, &minor) != Success) return;
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
    for (int t : {XI_RawKeyPress, XI_RawKeyRelease, XI_RawButtonPress, XI_RawButtonRelease, XI_RawMotion})
      XISetMask(bits, t);
    XISelectEvents(display_, DefaultRootWindow(display_), &mask, 1);
    XSync(display_, False);
    ready_ = true;
  }
  ~Observer() {
    if (display_) XCloseDisplay(display_);
  }
  bool ready() const { return ready_; }

  // Collects raw events as they arrive, until `count` have arrived or nothing came for 5 s.
  std::vector<RawEvent> Collect(size_t count) {
    std::vector<RawEvent> out;
    while (out.size() < count) {
      if (!XPending(display_)) {
        pollfd p{ConnectionNumber(display_), POLLIN, 0};
        if (poll(&p, 1, 5000) <= 0) break;
        continue;
      }
      XEvent ev;
      XNextEvent(display_, &ev);
      XGenericEventCookie* cookie = &ev.xcookie;
      if (cookie->type != GenericEvent || cookie->extension != opcode_ || !XGetEventData(display_, cookie))
        continue;
      const auto* raw = static_cast<XIRawEvent*>(cookie->data);
      out.push_back({cookie->evtype, raw->detail, std::chrono::steady_clock::now()});
      XFreeEventData(display_, cookie);
    }
    return out;
  }

 private:
  Display* display_;
  int opcode_ = 0;
  bool ready_ = false;
};

TEST(XTestPlayback, MacroReachesAnotherClient) {
  Xvfb server("640x480x24");
  ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
  Observer observer(server.display());
  ASSERT_TRUE(observer.ready());
  auto sink = platform::OpenXTestSink(server.display());
  ASSERT_TRUE(sink);

  PlaybackState state;
  LocalPlaybackOutput local(sink.get());
  SoftwareMacroPlayer player(state, PlaybackOutputs{&local, nullptr, [] { return false; }},
                             [] { return RandomDelaySettings{}; });
  player.Start();
  std::vector<RawEvent> events;
  std::thread collector([&] { events = observer.Collect(5); });
  state.TriggerPressed(testing::MakeMacro(kCycleTimes, 1,
                                          {testing::KeyDown(4, 30),
                                           testing::KeyUp(4, 30),
                                           {1, kCodeLeftButton, 0, 0, 30},
                                           {2, kCodeLeftButton, 0, 0, 30},
                                           {5, kCodeXY, 7, 0, 0}}));
  ASSERT_TRUE(player.WaitRuns(1, std::chrono::seconds(10)));
  player.Stop();
  collector.join();

  ASSERT_EQ(events.size(), 5u);
  constexpr int kXKeyA = 30 + 8;  // Linux KEY_A on the evdev keymap
  EXPECT_EQ(events[0].type, XI_RawKeyPress);
  EXPECT_EQ(events[0].detail, kXKeyA);
  EXPECT_EQ(events[1].type, XI_RawKeyRelease);
  EXPECT_EQ(events[1].detail, kXKeyA);
  EXPECT_EQ(events[2].type, XI_RawButtonPress);
  EXPECT_EQ(events[2].detail, 1);
  EXPECT_EQ(events[3].type, XI_RawButtonRelease);
  EXPECT_EQ(events[3].detail, 1);
  EXPECT_EQ(events[4].type, XI_RawMotion);
  // 30 ms between the events as the second client sees them, give or
  // take the 10 ms the X server and the scheduler may add.
  for (size_t i = 1; i < 4; ++i)
    EXPECT_GE(events[i].received - events[i - 1].received, std::chrono::milliseconds(20)) << i;
}

}  // namespace
}  // namespace pelmora::macro
