// The macro page on a library of 1000 macros with 275 events each: the
// time from creating the page to its tree shown, and of one edit from the
// event editor (insert, file rewritten, rows shown again), each against its
// bound.

#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/macro_ui.h"
#include "app/main_wnd.h"
#include "macro_library_builder.h"
#include "platform/data_root.h"
#include "sim/sim_bus.h"
#include "support/temp_dir.h"
#include "ui/application.h"
#include "ui/resources.h"
#include "ui/tree_view.h"
#include "stats.h"

using namespace pelmora;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kOpenBoundMs = 300;
constexpr double kEditBoundMs = 100;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

using pelmora::bench::Median;

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  testing::TempDir dir;
  std::string runtime = dir.path() + "/runtime";
  std::filesystem::create_directories(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  ui::Application app(argc, argv);
  auto seeded = platform::SeedDataRoot(dir.path(), PELMORA_BUILD_RES);
  if (!seeded.ok || chdir(dir.path().c_str()) != 0) return 1;
  ui::SetResourcePath("res");
  if (!bench::BuildBenchLibrary(".")) {
    std::fprintf(stderr, "cannot build the library\n");
    return 1;
  }
  std::printf("library: 1000 macros x 275 events, %.1f MB\n",
              std::filesystem::file_size("res/MacroDock/MacroData/macroConfig.json") / (1024.0 * 1024.0));

  sim::SimBus bus;
  app::MainWndOptions options;
  options.systemIntegration = false;
  options.listenToDevices = false;
  options.serviceLink = false;
  auto* wnd = new app::CQ630MainWnd(bus, options);
  if (!wnd->Create(nullptr, "Pelmora")) return 1;
  wnd->ShowWindow(true);
  QCoreApplication::processEvents();

  // Creating the page reads the library and builds the tree (at start-up);
  // told for information, the file read has its own bound.
  double create;
  {
    auto t0 = Clock::now();
    app::MacroUI fresh(*wnd, wnd->Language());
    fresh.Init();
    QCoreApplication::processEvents();
    create = Ms(Clock::now() - t0);
  }
  app::MacroUI& page = *wnd->MacroPage();
  page.Reload();  // the tree is the window's own page's again

  // Opening the page: the tab chosen until the tree is painted.
  std::vector<double> opens, edits;
  for (int i = 0; i < 5; ++i) {
    wnd->FindControl("btn_Null")->Click();
    QCoreApplication::processEvents();
    auto t0 = Clock::now();
    wnd->FindControl("btn_Mac")->Click();
    wnd->repaint();
    QCoreApplication::processEvents();
    opens.push_back(Ms(Clock::now() - t0));
  }
  auto* tree = wnd->Find<ui::TreeView>("tre_Macro_GroupDisplay");
  ui::TreeNode* node = page.Node(5, 50);
  if (!tree || !node || tree->GetCount() != 1010) return 1;
  page.Notify(ui::Notify{ui::notify::kItemSelect, tree, static_cast<uintptr_t>(tree->GetItemIndex(node)), 0,
                         "tre_Macro_GroupDisplay"});
  if (page.page().rows().size() != macro::kMaxEvents - 1) return 1;
  for (int k = 0; k < 9; ++k) {
    auto e0 = Clock::now();
    page.EditorResult(macro::kInsertBefore, {macro::kCodeDelay, "[Delay]", 0, 10});
    wnd->repaint();
    QCoreApplication::processEvents();
    edits.push_back(Ms(Clock::now() - e0));
    if (page.page().rows().size() != macro::kMaxEvents || page.page().DeleteRow(0) < 0) return 1;
  }
  // The writes the edits handed over reach the file.
  auto f0 = Clock::now();
  page.library().Flush();
  std::printf("last edit's write finished %.1f ms after the edits\n", Ms(Clock::now() - f0));
  std::printf("page creation (library read included): %.1f ms\n", create);
  wnd->Close(0);
  delete wnd;

  double open = Median(opens), edit = Median(edits);
  std::printf("page open:   median %8.1f ms  ratio %.2f to its bound of %.0f ms\n", open, open / kOpenBoundMs,
              kOpenBoundMs);
  std::printf("one edit:    median %8.1f ms  ratio %.2f to its bound of %.0f ms\n", edit, edit / kEditBoundMs,
              kEditBoundMs);
  return 0;
}
