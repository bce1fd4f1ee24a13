// The main window's raw input rule: a double press of the middle button of
// the listed mouse (30FA:1340) types F13, whatever window has the pointer.

#include <linux/input-event-codes.h>

#include <QApplication>
#include <chrono>
#include <thread>

#include "app/main_wnd.h"
#include "log/log.h"

namespace pelmora::app {
namespace {
constexpr uint16_t kRawVid = 0x30FA;
constexpr uint16_t kRawPid = 0x1340;

uint64_t NowMs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}
}  // namespace

void CQ630MainWnd::StartRawInput() {
  std::string why;
  // The press time is taken on the watcher's thread, so a busy UI thread
  // does not turn two quick presses into two slow ones.
  if (!rawMiddle_.Start(
          kRawVid, kRawPid,
          [handle = Handle()] { handle->Post(ui::Message{ui::WM_INPUT, static_cast<uintptr_t>(NowMs()), 0, {}}); },
          why))
    log::Info("middle double press of %04X:%04X not watched: %s", kRawVid, kRawPid, why.c_str());
}

void CQ630MainWnd::OnRawMiddlePress(uint64_t whenMs) {
  const auto interval = static_cast<uint64_t>(QApplication::doubleClickInterval());
  if (!middlePress_.Press(whenMs, interval)) return;
  if (!f13Sink_) f13Sink_ = platform::OpenInputSink();
  if (!f13Sink_) {
    log::Warning("middle double press: no input sink to type F13");
    return;
  }
  // Down, 50 ms, up, off the UI thread.
  std::thread([sink = f13Sink_] {
    sink->Key(KEY_F13, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    sink->Key(KEY_F13, false);
  }).detach();
}

}  // namespace pelmora::app
