// pelmora: the program. One instance per session; the main window shows the
// mice found on the HID bus (or emulated ones with --simulate).

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QSocketNotifier>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/apply_progress_wnd.h"
#include "app/http_fetch.h"
#include "app/macro_screenshots.h"
#include "app/main_wnd.h"
#include "app/mouse_ui.h"
#include "app/msg_wnd.h"
#include "app/options.h"
#include "app/pop_color_wnd.h"
#include "app/pop_mouse_key.h"
#include "app/pop_mouse_key_sel.h"
#include "app/pop_push.h"
#include "app/setting_wnd.h"
#include "app/single_instance.h"
#include "app/soft_version.h"
#include "hid/hidraw_bus.h"
#include "log/log.h"
#include "platform/data_root.h"
#include "sim/remembered_memory.h"
#include "sim/sim_bus.h"
#include "sound/spectrum.h"
#include "sound/spectrum_view.h"
#include "ui/application.h"
#include "ui/control.h"
#include "ui/resources.h"
#include "ui/screenshot.h"

namespace pelmora::app {
namespace {

// readlink adds no terminator, so the string is built from the returned length, with one byte of
// the buffer left spare. On failure the bare program name is used.
std::string ExePath() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string("pelmora");
}

// A variable counts only when it is set and not empty. Main sets QT_QPA_PLATFORM to offscreen for
// screenshots before calling this, so a screenshot run passes.
bool HasDisplay() {
  auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
  };
  return set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY");
}

// The mouse page's tabs and pop-ups (drawn over the main window); false for
// other names.
bool MouseScreenshot(CQ630MainWnd& wnd, const std::string& what, double scale, QImage& shot) {
  // Without a mouse page there is nothing to draw here, and the caller goes on to its other names.
  MouseUI* page = wnd.MousePage();
  if (!page) return false;
  const char* tabs[] = {"mouse-keys", "mouse-adv", "mouse-light"};
  // The three tab names map by position to the option controls clicked below. The shot then
  // replaces shot with a plain render of the main window.
  for (int i = 0; i < 3; ++i) {
    if (what != tabs[i]) continue;
    const char* options[] = {"opt_MousePage_Keys", "opt_MousePage_Adv", "opt_MousePage_Light"};
    if (ui::Control* tab = wnd.FindControl(options[i])) tab->Click();
    shot = ui::RenderWidget(&wnd, scale);
    return true;
  }
  if (what == "mouse-sound") {
    // The sound tab is reached through the light tab's option. It is then switched on in the page
    // model and the page is redrawn.
    if (ui::Control* tab = wnd.FindControl("opt_MousePage_Light")) tab->Click();
    page->page().SetSoundTab(true);
    page->page().SetSoundMode(0);
    page->Refresh();
    // No audio is followed here: the switch is drawn on and the spectrum of
    // a few seconds of a beat is computed as the worker would.
    if (ui::Control* c = wnd.FindControl("check_sound")) c->Selected(true, false);
    sound::History history{};
    // Fills the whole history with two mixed sine waves around 40 (i = 0 gives 40), so the
    // spectrum view has a varied picture.
    for (int i = 0; i < sound::kHistoryLength; ++i)
      sound::PushLevel(history, 40 + static_cast<int>(30 * std::sin(i * 0.9) + 20 * std::sin(i * 0.23)));
    if (auto* view = dynamic_cast<sound::CSpectrumViewUI*>(wnd.FindControl("SpectrumView"))) {
      const sound::SpectrumValues values = sound::Spectrum().Compute(history);
      view->SetValues({values.begin(), values.end()});
    }
    // Lets the controls' updates run before the render.
    QCoreApplication::processEvents();
    shot = ui::RenderWidget(&wnd, scale);
    return true;
  }
  std::unique_ptr<ui::Window> popup;
  const auto& folder = page->page().device().folder;
  auto text = [&wnd](const std::string& id, const std::string& fallback) {
    return FindText(wnd.Language().MouseUI, id).value_or(fallback);
  };
  // Every name starting with "popmousekey" except "popmousekeysel" opens the key pop-up for button
  // 0. Its inner pages are clicked after creation.
  if (what.rfind("popmousekey", 0) == 0) {
    if (what == "popmousekeysel")
      popup = std::make_unique<PopMouseKeySel>(page->page(), 0, wnd.Handle(), text);
    else
      popup = std::make_unique<PopMouseKey>(page->page(), 0, wnd.Handle(), text);
  } else if (what == "popcolor") {
    popup = std::make_unique<CPopColorWnd>(folder, "btn_MouseLed_ColVal0", 0,
                                           page->page().config().ledColors[0].colour, wnd.Handle());
  } else if (what == "popapply" || what == "popapply-failed") {
    popup = std::make_unique<CapplyProgressWnd>(device::ApplyRequest{}, device::ApplyDecision({}), nullptr);
  } else {
    return false;
  }
  // If the pop-up cannot be created, the message goes to stderr and true is still returned, so the
  // caller saves the main window without a pop-up.
  if (!popup->Create(&wnd, "screenshot", ui::Window::kToolWindow)) {
    std::fprintf(stderr, "pelmora: %s\n", popup->LoadError().c_str());
    return true;
  }
  // "popapply" posts the progress message with wParam 64. "popapply-failed" instead runs the
  // finish handler with an unplugged outcome.
  if (what == "popapply") popup->PostMessage(ui::Message{kMsgApplyProgress, 64, 0, {}});
  if (what == "popapply-failed") {
    device::ApplyOutcome unplugged;
    unplugged.status = device::ApplyStatus::Unplugged;
    static_cast<CapplyProgressWnd&>(*popup).OnFinished(unplugged);
  }
  // A page of the key pop-up: "popmousekey-gun" shows its gun macros.
  if (what == "popmousekey-macro" || what == "popmousekey-gun")
    if (ui::Control* c =
            popup->FindControl(what == "popmousekey-gun" ? "opt_MouseKey_Gun" : "opt_KBSet_Macro"))
      c->Click();
  QImage image = ui::RenderWidget(popup.get(), scale);
  image = ui::RenderWidget(popup.get(), scale);
  // The main window is darkened with black at alpha 150, then the pop-up is drawn centred on it. A
  // 1000-pixel-wide shot and a 400-pixel pop-up give x = 300.
  QPainter p(&shot);
  p.fillRect(shot.rect(), QColor(0, 0, 0, 150));
  p.drawImage((shot.width() - image.width()) / 2, (shot.height() - image.height()) / 2, image);
  return true;
}

// Renders what --screenshot-of names after start-up.
int Screenshot(CQ630MainWnd& wnd, const Options& options) {
  std::string error;
  // Rendered first. It is saved as is for "main", it is the background for the pop-up shots, and
  // it is the image MouseScreenshot draws into.
  QImage main = ui::RenderWidget(&wnd, options.screenshotScale);
  // Returns the process exit code: 0 when the PNG was written, 1 when it was not.
  auto save = [&](const QImage& image) {
    if (!image.save(QString::fromStdString(options.screenshot))) {
      std::fprintf(stderr, "pelmora: cannot write %s\n", options.screenshot.c_str());
      return 1;
    }
    return 0;
  };
  const std::string& what = options.screenshotOf;
  if (what == "main") return save(main);
  if (IsMacroScreenshot(what)) {
    std::optional<QImage> shot = MacroScreenshot(wnd, what, options.screenshotScale);
    return shot ? save(*shot) : 1;
  }
  if (what == "nodevice" || what == "noaccess") {
    // The pop-up is its own window: draw it over the main window as a
    // desktop would.
    QImage shot = main;
    // Without a child pop-up, the plain main window is saved.
    if (CMsgWnd* child = wnd.ChildPopup()) {
      QImage popup = ui::RenderWidget(child, options.screenshotScale);
      QPainter p(&shot);
      p.drawImage((shot.width() - popup.width()) / 2, (shot.height() - popup.height()) / 2, popup);
    }
    return save(shot);
  }
  // MouseScreenshot returns false for names it does not handle, leaving main untouched.
  if (MouseScreenshot(wnd, what, options.screenshotScale, main)) return save(main);
  if (what.rfind("setting", 0) == 0) {
    Setting setting(wnd, false, {});
    if (!setting.Create(&wnd, Setting::kTitle, ui::Window::kToolWindow)) return 1;
    setting.ShowWindow(true);
    QCoreApplication::processEvents();
    // "setting-hard": the page of the option "opt_hard".
    if (what.size() > 8)
      if (ui::Control* page = setting.FindControl("opt_" + what.substr(8))) page->Click();
    QCoreApplication::processEvents();
    return save(ui::RenderWidget(&setting, options.screenshotScale));
  }
  if (what == "softversion") {
    SoftVersion version(LoadUpdateSettings({}));
    if (!version.Create(&wnd, SoftVersion::kTitle, ui::Window::kToolWindow)) return 1;
    version.ShowWindow(true);
    QCoreApplication::processEvents();
    return save(ui::RenderWidget(&version, options.screenshotScale));
  }
  if (what == "poppush") {
    CPopPush* push = wnd.PushWindow();
    if (!push) return 1;
    PushInfo info;
    info.caption = FindText(wnd.Language().Mouse, "Current DPI Position").value_or("DPI");
    info.profile = FindText(wnd.Language().Mouse, "Profile1").value_or("");
    info.level = 3;
    info.value = "1600";
    info.device = "Pelmora GM1";
    info.gaugeMax = 6;
    info.gaugeValue = 3;
    push->Show(info);
    ui::RenderWidget(push);
    // Let the show effect finish before the picture is taken.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 700) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return save(ui::RenderWidget(push, options.screenshotScale));
  }
  // "msg" gives type 1, "msg3" 2 and "msg4" 3. "msg2" and any other name that reaches here give 0.
  int type = what == "msg" ? 1 : what == "msg3" ? 2 : what == "msg4" ? 3 : 0;
  CMsgWnd box(type, false);
  // Created without an owner, unlike the other pop-ups rendered here, and titled with the box's
  // own title.
  if (!box.Create(nullptr, CMsgWnd::kTitle, ui::Window::kToolWindow)) {
    std::fprintf(stderr, "pelmora: %s\n", box.LoadError().c_str());
    return 1;
  }
  auto text = [&](const char* id, const char* fallback) {
    return FindText(wnd.Language().OthersUI, id).value_or(fallback);
  };
  box.SetTexts(text("SampleTitle", "Apply settings"),
               text("SampleText", "Write the current profile to the mouse memory now?"));
  return save(ui::RenderWidget(&box, options.screenshotScale));
}

}  // namespace

// Exit codes: 2 for a malformed command line; 0 for --help, --version or a second start; 1 for a
// missing display, data root or main window. Otherwise it returns the message loop's code or the
// screenshot's.
int Main(int argc, char** argv) {
  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "pelmora: %s\n%s", error.c_str(), kUsage);
    return 2;
  }
  if (options.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (options.version) {
    std::printf("pelmora %s\n", PELMORA_VERSION);
    return 0;
  }
  bool screenshot = !options.screenshot.empty();
  // The data root becomes the current folder: a relative file name means
  // the folder the program was started in.
  if (screenshot) options.screenshot = std::filesystem::absolute(options.screenshot).string();
  // A platform the user has already set is kept.
  if (screenshot && !std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (!HasDisplay()) {
    std::fprintf(stderr,
                 "pelmora: no display (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
                 "  To see the window without one, render it to a file:\n"
                 "    pelmora --simulate --screenshot main.png\n");
    return 1;
  }

  ui::Application app(argc, argv);
  // Before any thread exists, as libcurl asks.
  HttpGlobalInit();
  QCoreApplication::setApplicationName("Pelmora");
  // Wayland's app id: the desktop entry's name, so the shell shows its icon.
  QGuiApplication::setDesktopFileName("io.github.pelmora.Pelmora");

  // A second start hands over to the first and leaves. Screenshots are
  // renders of their own and never meet the running program.
  std::unique_ptr<SingleInstance> instance;
  // instance stays null for screenshots. It is used below only after the screenshot path has
  // returned.
  if (!screenshot) {
    instance = std::make_unique<SingleInstance>();
    if (!instance->Acquire()) {
      if (!instance->AskFirstToShow()) std::fprintf(stderr, "pelmora: the running Pelmora did not answer\n");
      return 0;
    }
  }

  std::string root;
  // Fails before any bus is opened. From here on, relative paths such as "res" resolve inside the
  // data root.
  if (!platform::EnterDataRoot(options.dataDir, root, error)) {
    std::fprintf(stderr, "pelmora: %s\n", error.c_str());
    return 1;
  }
  ui::SetResourcePath("res");

  std::unique_ptr<hid::Bus> bus;
  sim::SimBus* simBus = nullptr;
  if (options.simulate) {
    auto sim = std::make_unique<sim::SimBus>();
    // A model name that does not exist is reported and skipped; the other models are still
    // plugged.
    for (const auto& key : options.simModels)
      if (!sim::PlugRemembering(*sim, key, sim::kMemoryFolder, options.simulateFresh))
        std::fprintf(stderr, "pelmora: no emulated model named '%s'\n", key.c_str());
    sim::Faults faults;
    std::string why;
    // The spec was already checked by ParseOptions. An empty spec leaves the mice without faults,
    // and the same faults go to every plugged mouse.
    if (!options.simFaults.empty() && sim::ParseFaults(options.simFaults, faults, why))
      for (const auto& mouse : sim->Mice()) mouse->SetFaults(faults);
    // The mice are there but their nodes are root's: the first-run box.
    if (screenshot && options.screenshotOf == "noaccess") sim->SetPermissionDenied(true);
    // simBus keeps a pointer without ownership, used for the trace after the loop; bus owns the
    // object from here.
    simBus = sim.get();
    bus = std::move(sim);
  } else {
    bus = std::make_unique<hid::HidrawBus>();
  }

  MainWndOptions wndOptions;
  wndOptions.commandLine = options.commandLine;
  wndOptions.exePath = ExePath();
  // A screenshot run turns off system integration, device listening and the service link, so it
  // only renders.
  wndOptions.systemIntegration = !screenshot;
  wndOptions.listenToDevices = !screenshot;
  wndOptions.serviceLink = !screenshot;
  CQ630MainWnd wnd(*bus, wndOptions);
  if (!wnd.Create(nullptr, "Pelmora")) {
    std::fprintf(stderr, "pelmora: cannot build the main window: %s\n", wnd.LoadError().c_str());
    return 1;
  }
  wnd.CenterWindow();
  // Returns before the window is shown, and before the single-instance listener and the signal
  // handling are set up.
  if (screenshot) return Screenshot(wnd, options);

  wnd.ShowWindow(true);
  instance->Listen([&wnd] {
    log::Info("a second start asked to show the window");
    wnd.ShowFromTray();
    wnd.raise();
    wnd.activateWindow();
  });
  // A session ending (SIGTERM) or Ctrl+C closes the window like "exit", so
  // the shutdown steps run.
  static int signalPipe[2] = {-1, -1};
  // signalPipe is static because the handler is a captureless lambda, turned into a plain function
  // pointer, and can only reach globals. The handler only writes one byte, since write may be
  // called from a signal handler. The write end is non-blocking, so a full pipe cannot hang the
  // handler.
  if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
    struct sigaction action {};
    action.sa_handler = [](int) {
      char byte = 1;
      ssize_t ignored = ::write(signalPipe[1], &byte, 1);
      (void)ignored;
    };
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    // The notifier, owned by app, wakes the event loop once the handler has written.
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &wnd, [&wnd] {
      char byte;
      // Reads until the non-blocking pipe is empty, so several queued signals lead to one close.
      while (::read(signalPipe[0], &byte, 1) > 0) {
      }
      log::Info("asked to end by a signal");
      // A signal that arrives after the window is gone does nothing.
      if (!wnd.IsDestroyed()) wnd.Close(0);
    });
  }
  int code = app.MessageLoop();
  // The trace is written only after the loop ends, and only for emulated mice. errno comes from
  // the failed write.
  if (simBus && !options.traceFile.empty() && !sim::WriteBusTrace(*simBus, options.traceFile))
    log::SystemError(errno, "cannot write the trace to " + options.traceFile);
  log::Log::Instance().Flush();
  return code;
}

}  // namespace pelmora::app

int main(int argc, char** argv) { return pelmora::app::Main(argc, argv); }
