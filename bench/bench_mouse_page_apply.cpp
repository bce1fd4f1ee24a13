// "btn_Mouse_Apply" on the mouse page of the real main window (offscreen,
// emulated mouse): the time until the progress window closed against the
// protocol's mandatory waits for the blocks written (4 ms + 12 ms per block,
// 5 ms in the finish, 20 ms before the apply thread ends, and the stamp read
// when only the changed blocks are written), bound 1.10 for the whole
// image; a write of the changed blocks only is printed beside it (its few
// blocks leave the per-apply work a larger share); and
// the UI thread's longest stall meanwhile, seen by a 1 ms timer, bound 16 ms.
// Each round also measures the machine's floor: the longest gap of the same
// timer over as long a time with nothing to do. On a loaded machine a thread
// at normal priority waits for a CPU whatever it does; what the apply adds
// above that floor is what the bound holds the program to.
// --load N runs N CPU-bound processes at normal priority meanwhile (a game
// or a compile on the machine).

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/main_wnd.h"
#include "app/mouse_ui.h"
#include "cpu_load.h"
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
constexpr double kStampReadWaitMs =
    6 * std::chrono::duration<double, std::milli>(device::kReadStepWait).count();
constexpr int kRounds = 3;

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Time this thread was ready to run but waited for a CPU (the kernel's
// scheduler statistics); -1 when the kernel keeps none.
double RunQueueWaitMs() {
  static const int fd = open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
  char text[128] = {};
  if (fd < 0 || pread(fd, text, sizeof text - 1, 0) <= 0) return -1;
  unsigned long long onCpu = 0, waited = 0;
  if (std::sscanf(text, "%llu %llu", &onCpu, &waited) != 2) return -1;
  return static_cast<double>(waited) / 1e6;
}

void Pump(int ms) {
  QElapsedTimer t;
  t.start();
  do QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  while (t.elapsed() < ms);
}

// The longest gap of a 1 ms timer on an idle UI thread over `ms`.
double IdleLongestGapMs(int ms) {
  double longest = 0;
  QElapsedTimer sinceTick;
  QTimer ticker;
  ticker.setTimerType(Qt::PreciseTimer);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    longest = std::max(longest, static_cast<double>(sinceTick.nsecsElapsed()) / 1e6);
    sinceTick.restart();
  });
  sinceTick.start();
  ticker.start(1);
  Pump(ms);
  ticker.stop();
  return longest;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned loadProcesses = 0;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string(argv[i]) == "--load") loadProcesses = static_cast<unsigned>(std::atoi(argv[i + 1]));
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

  std::unique_ptr<bench::CpuLoad> load;
  if (loadProcesses > 0) load = std::make_unique<bench::CpuLoad>(loadProcesses);
  const char* how = load ? "loaded" : "quiet";
  if (load) std::printf("loaded: %u CPU-bound processes\n", load->processes());
  double worstRatio = 0, worstChangedRatio = 0, worstStall = 0, worstOwnStall = 0, worstFloor = 0;
  for (int round = 0; round < kRounds; ++round) {
    // An edit, so every round writes.
    const std::string rate = "opt_MouseUsbRate" + std::to_string(round % 2 == 0 ? 1 : 3);
    if (ui::Control* option = wnd->FindControl(rate)) option->Click();

    // The UI thread's own CPU time in each gap tells the program's work
    // from the time the scheduler gave to other processes.
    // And the time it waited for a CPU tells the scheduler's share.
    QElapsedTimer sinceTick;
    double stall = 0, stallCpu = 0, stallQueued = 0, longestCpu = 0, cpuAtTick = ThreadCpuMs(),
           queuedAtTick = RunQueueWaitMs();
    auto tick = [&] {
      const double gap = static_cast<double>(sinceTick.nsecsElapsed()) / 1e6, cpu = ThreadCpuMs() - cpuAtTick,
                   queuedNow = RunQueueWaitMs();
      if (gap > stall) stall = gap, stallCpu = cpu, stallQueued = queuedNow - queuedAtTick;
      longestCpu = std::max(longestCpu, cpu);
      sinceTick.restart();
      cpuAtTick += cpu;
      queuedAtTick = queuedNow;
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
    // What the click leaves behind (repaints, posted messages) holds the UI
    // thread too.
    Pump(30);
    ticker.stop();
    const double floor = IdleLongestGapMs(static_cast<int>(ms) + 30);

    const device::ApplyOutcome& outcome = wnd->MousePage()->LastOutcome();
    if (!outcome.ok()) {
      std::fprintf(stderr, "mouse_page_apply: round %d: %s\n", round + 1,
                   device::ApplyStatusText(outcome.status));
      return 1;
    }
    const double mandatory =
        std::chrono::duration<double, std::milli>(
            (device::kProgramWait + device::kEndWait) * outcome.blocksSent + device::kSaveWait)
            .count() +
        kEndWaitMs + (outcome.deviceStampRead ? kStampReadWaitMs : 0);
    std::printf(
        "%s round %d: %d blocks, %.1f ms (mandatory %.1f ms), longest UI stall %.1f ms (%.1f ms of it on the "
        "CPU, "
        "%.1f ms waiting for one; longest on the CPU %.1f ms); idle floor %.1f ms\n",
        how, round + 1, outcome.blocksSent, ms, mandatory, stall, stallCpu, stallQueued, longestCpu, floor);
    double& worst = outcome.differential ? worstChangedRatio : worstRatio;
    worst = std::max(worst, ms / mandatory);
    worstStall = std::max(worstStall, stall);
    worstFloor = std::max(worstFloor, floor);
    worstOwnStall = std::max(worstOwnStall, stall - floor);
  }
  load.reset();
  std::printf("mouse_page_apply %s: %.3f of bound (whole image: apply time / mandatory waits, bound %.2f)\n",
              how, worstRatio / kBound, kBound);
  std::printf("mouse_page_apply_changed %s: %.3f of the same bound (changed blocks only, for information)\n", how,
              worstChangedRatio / kBound);
  std::printf(
      "mouse_page_apply_stall %s: %.3f of bound (longest UI stall above the idle floor %.1f ms, bound %.0f ms; "
      "longest stall %.1f ms, longest idle floor %.1f ms)\n",
      how, std::max(0.0, worstOwnStall) / kStallBoundMs, std::max(0.0, worstOwnStall), kStallBoundMs, worstStall,
      worstFloor);
  wnd->Close(0);
  delete wnd;
  std::filesystem::remove_all(root);
  return worstRatio <= kBound && worstOwnStall <= kStallBoundMs ? 0 : 2;
}
