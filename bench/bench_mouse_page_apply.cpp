// "btn_Mouse_Apply" on the mouse page of the real main window (offscreen,
// emulated mouse): the time until the progress window closed against the
// protocol's mandatory waits for the blocks written (4 ms + 12 ms per block,
// 5 ms in the finish, 20 ms before the apply thread ends, and the stamp read
// when only the changed blocks are written), bound 1.10; and
// the UI thread's longest stall meanwhile, seen by a 1 ms timer, bound 16 ms.

#include <time.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/main_wnd.h"
#include "app/mouse_ui.h"
#include "device/commands.h"
#include "platform/data_root.h"
#include "sim/sim_bus.h"
#include "ui/application.h"
#include "ui/control.h"
#include "ui/resources.h"

namespace {

using namespace pelmora;

constexpr double kBound = 1.10;
constexpr double kStallBoundMs = 16;
constexpr double kEndWaitMs = 20;
// Reading the mouse's stamp (before a write of the changed blocks only):
// six steps, each followed by the protocol's read wait.
constexpr double kStampReadWaitMs = 6 * std::chrono::duration<double, std::milli>(device::kReadStepWait).count();
constexpr int kRounds = 3;

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

void Pump(int ms) {
  QElapsedTimer t;
  t.start();
  do QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  while (t.elapsed() < ms);
}

}  // namespace

int main(int argc, char** argv) {
  char tmpl[] = "/tmp/pelmora-bench-XXXXXX";
  const std::string root = mkdtemp(tmpl);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const std::string runtime = root + "/runtime";
  std::filesystem::create_directories(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  auto seeded = platform::SeedDataRoot(root + "/data", std::string(PELMORA_SOURCE_DIR) + "/res");
  if (!seeded.ok || chdir((root + "/data").c_str()) != 0) {
    std::fprintf(stderr, "mouse_page_apply: no data root: %s\n", seeded.error.c_str());
    return 1;
  }
  ui::Application app(argc, argv);
  ui::SetResourcePath("res");

  sim::SimBus bus;
  auto mouse = bus.Plug("gm1");
  bus.WaitIdle();
  app::MainWndOptions options;
  options.systemIntegration = false;
  options.listenToDevices = false;
  options.serviceLink = false;
  auto* wnd = new app::CQ630MainWnd(bus, options);
  if (!wnd->Create(nullptr, "Pelmora") || !wnd->MousePage()) {
    std::fprintf(stderr, "mouse_page_apply: the main window cannot be built\n");
    return 1;
  }
  wnd->ShowWindow(true);
  Pump(50);

  double worstRatio = 0, worstStall = 0;
  for (int round = 0; round < kRounds; ++round) {
    // An edit, so every round writes.
    const std::string rate = "opt_MouseUsbRate" + std::to_string(round % 2 == 0 ? 1 : 3);
    if (ui::Control* option = wnd->FindControl(rate)) option->Click();

    // The UI thread's own CPU time in each gap tells the program's work
    // from the time the scheduler gave to other processes.
    QElapsedTimer sinceTick;
    double stall = 0, stallCpu = 0, longestCpu = 0, cpuAtTick = ThreadCpuMs();
    auto tick = [&] {
      const double gap = static_cast<double>(sinceTick.nsecsElapsed()) / 1e6, cpu = ThreadCpuMs() - cpuAtTick;
      if (gap > stall) stall = gap, stallCpu = cpu;
      longestCpu = std::max(longestCpu, cpu);
      sinceTick.restart();
      cpuAtTick += cpu;
    };
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, tick);
    sinceTick.start();
    ticker.start(1);
    QElapsedTimer took;
    took.start();
    wnd->FindControl("btn_Mouse_Apply")->Click();  // returns when the progress window closed
    const double ms = static_cast<double>(took.nsecsElapsed()) / 1e6;
    tick();  // what the click does after the window closed holds the UI thread too
    ticker.stop();

    const device::ApplyOutcome& outcome = wnd->MousePage()->LastOutcome();
    if (!outcome.ok()) {
      std::fprintf(stderr, "mouse_page_apply: round %d: %s\n", round + 1, device::ApplyStatusText(outcome.status));
      return 1;
    }
    const double mandatory =
        std::chrono::duration<double, std::milli>((device::kProgramWait + device::kEndWait) * outcome.blocksSent +
                                                  device::kSaveWait)
            .count() +
        kEndWaitMs + (outcome.deviceStampRead ? kStampReadWaitMs : 0);
    std::printf(
        "round %d: %d blocks, %.1f ms (mandatory %.1f ms), longest UI stall %.1f ms (%.1f ms of it on the CPU; "
        "longest on the CPU %.1f ms)\n",
        round + 1, outcome.blocksSent, ms, mandatory, stall, stallCpu, longestCpu);
    worstRatio = std::max(worstRatio, ms / mandatory);
    worstStall = std::max(worstStall, stall);
  }
  std::printf("mouse_page_apply: %.3f of bound (apply time / mandatory waits, bound %.2f)\n", worstRatio / kBound,
              kBound);
  std::printf("mouse_page_apply_stall: %.3f of bound (longest UI stall %.1f ms, bound %.0f ms)\n",
              worstStall / kStallBoundMs, worstStall, kStallBoundMs);
  wnd->Close(0);
  delete wnd;
  std::filesystem::remove_all(root);
  return worstRatio <= kBound && worstStall <= kStallBoundMs ? 0 : 2;
}
