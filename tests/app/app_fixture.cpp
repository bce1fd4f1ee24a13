/*
 * Provides the one shared application, the event-pumping helpers and the MainWndTest fixture that
 * the app tests build on. SetUp seeds a data root in a fresh temporary folder, makes it the
 * current directory, turns the pop-ups' quit handler into a no-op and creates the emulated bus.
 * Start then plugs the mice and creates the main window from the fixture's option fields, and
 * TearDown closes it, runs one quitting loop and restores the old directory. Set and Setting reach
 * res/Set.ini through a relative path, so they only work between SetUp and TearDown.
 */
#include "app_fixture.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <climits>
#include <fstream>

#include "app/msg_wnd.h"
#include "platform/data_root.h"
#include "platform/ini.h"
#include "ui/resources.h"

namespace pelmora::testing {

// Built once on first call and never deleted; argc and argv are static so they outlive the
// application object that was given them.
ui::Application& App() {
  static int argc = 1;
  static char name[] = "app_tests";
  static char* argv[] = {name, nullptr};
  static ui::Application* app = new ui::Application(argc, argv);
  return *app;
}

// Runs events in slices of up to 10 ms until ms have passed; the do-while makes even Pump(0) do
// one pass.
void Pump(int ms) {
  QElapsedTimer t;
  t.start();
  do {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  } while (t.elapsed() < ms);
}

// done is checked before each 5 ms pump and once more at the end, so a condition reached during
// the last pump still counts.
bool PumpUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) Pump(5);
  return done();
}

void WhenShown(std::function<ui::Window*()> find, std::function<void(ui::Window&)> act) {
  // Calls itself through the timer, so WhenShown returns at once and each check runs inside
  // whatever loop is spinning then; tries 0 to 500 give up to 501 checks, about 5 s.
  static const std::function<void(std::function<ui::Window*()>, std::function<void(ui::Window&)>, int)> tryAgain =
      [](auto find, auto act, int tries) {
        QTimer::singleShot(10, [=] {
          ui::Window* w = find();
          if (w && w->isVisible())
            act(*w);
          else if (tries < 500)
            tryAgain(find, act, tries + 1);
          else
            ADD_FAILURE() << "the window did not show";
        });
      };
  tryAgain(std::move(find), std::move(act), 0);
}

// App() comes first so the application exists before any window; the data root is seeded, then
// made current, so the relative "res" path resolves inside it.
void MainWndTest::SetUp() {
  App();
  char cwd[PATH_MAX];
  oldCwd_ = getcwd(cwd, sizeof cwd) ? cwd : "/";
  dir_ = std::make_unique<TempDir>();
  auto seeded = platform::SeedDataRoot(dir_->path(), PELMORA_BUILD_RES);
  ASSERT_TRUE(seeded.ok) << seeded.error;
  ASSERT_EQ(chdir(dir_->path().c_str()), 0);
  ui::SetResourcePath("res");
  // The pop-ups' "end the program" must not end the test binary.
  app::CMsgWnd::SetQuitHandler([] {});
  bus_ = std::make_unique<sim::SimBus>();
}

// The window goes before the bus it was built on, and the old directory is restored before the
// temporary folder is deleted.
void MainWndTest::TearDown() {
  if (wnd_) {
    wnd_->Close(0);
    delete wnd_;
    wnd_ = nullptr;
    // The window's shutdown asked the application to quit, which makes every
    // later event loop (modal windows) return at once; an application loop
    // that runs and quits clears that for the next test.
    QTimer::singleShot(0, &App(), &QCoreApplication::quit);
    QCoreApplication::exec();
  }
  // Delivers events left over from closing the window before the bus is reset.
  Pump();
  bus_.reset();
  app::CMsgWnd::SetQuitHandler({});
  ASSERT_EQ(chdir(oldCwd_.c_str()), 0);
  dir_.reset();
}

void MainWndTest::Set(const std::string& section, const std::string& key, const std::string& value) {
  ASSERT_TRUE(platform::Ini("res/Set.ini").WriteString(section, key, value));
}

// Mice are plugged and the bus idled before the window exists, so it finds them at start; the
// option fields are copied here, so tests set them before calling Start.
void MainWndTest::Start(const std::vector<std::string>& models, const std::string& commandLine) {
  for (const auto& m : models) mice_.push_back(bus_->Plug(m));
  bus_->WaitIdle();
  app::MainWndOptions options;
  options.commandLine = commandLine;
  options.systemIntegration = integrate_;
  options.exePath = exePath_;
  options.autostartDir = autostartDir_;
  options.listenToDevices = listen_;
  options.soundSource = soundSource_;
  options.serviceLink = link_;
  wnd_ = new app::CQ630MainWnd(*bus_, options);
  ASSERT_TRUE(wnd_->Create(nullptr, "Pelmora")) << wnd_->LoadError();
  wnd_->ShowWindow(true);
  Pump(20);  // "windowinit"
}

void MainWndTest::Settle() {
  bus_->WaitIdle();
  Pump(30);
}

std::string MainWndTest::Setting(const std::string& section, const std::string& key) const {
  return platform::Ini("res/Set.ini").GetString(section, key);
}

bool MainWndTest::Visible(const char* name) const {
  ui::Control* c = wnd_->FindControl(name);
  return c && c->IsVisible();
}

// Answers no rows when layout_device is absent; a row item that is not a container gives an empty
// list of names.
std::vector<std::vector<std::string>> MainWndTest::BarRows() const {
  std::vector<std::vector<std::string>> rows;
  auto* bar = wnd_->Find<ui::Container>("layout_device");
  if (!bar) return rows;
  for (int r = 0; r < bar->GetCount(); ++r) {
    auto* line = dynamic_cast<ui::Container*>(bar->GetItemAt(r));
    std::vector<std::string> names;
    for (int i = 0; line && i < line->GetCount(); ++i) names.push_back(line->GetItemAt(i)->GetName());
    rows.push_back(names);
  }
  return rows;
}

}  // namespace pelmora::testing
