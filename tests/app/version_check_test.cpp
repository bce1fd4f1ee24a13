// The update query and downloads against a loopback HTTP server the test
// starts, the updater rule, and the version window, with the desktop opener
// replaced by a recorder.

#include "app/version_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "app/app_messages.h"
#include "app/http_fetch.h"
#include "app/safe_open.h"
#include "app/soft_version.h"
#include "app/updater.h"
#include "app_fixture.h"
#include "platform/atomic_file.h"
#include "support/http_server.h"

namespace pelmora::testing {
namespace {

using namespace std::chrono_literals;

// Writes the version-info JSON that IsUpdateAvailable reads. The parent folders are created first
// so the fixed kVersionInfoPath of the window test works too. With this product and version, the
// tests expect the query at the base URL plus "pelmora/1.0", e.g. "/api/pelmora/1.0".
void WriteVersionInfo(const std::string& path, const std::string& baseUrl) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << R"({"product_name": "pelmora", "version": "1.0", "update_url": ")" << baseUrl << "\"}";
}

// Every case reconfigures the same endpoint and asks once. Only a 200 status with a JSON object
// whose integer "code" is 200 and whose "data" object holds an integer total of 1 gives true.
// Quoted numbers, a fraction, a list, non-JSON text, a 1 MB body, a redirect and a silent server
// all give false.
TEST(VersionCheck, ServerAnswersDecideAndAnythingUnexpectedIsNoUpdate) {
  app::HttpGlobalInit();
  HttpServer server;
  TempDir dir;
  const std::string info = dir / "VersionInfo.json";
  WriteVersionInfo(info, server.Url("/api/"));
  struct Case {
    const char* what;
    HttpServer::Answer answer;
    bool update;
  };
  const Case cases[] = {
      {"total 1", {200, R"({"code":200,"data":{"total":1}})"}, true},
      {"total 0", {200, R"({"code":200,"data":{"total":0}})"}, false},
      {"code not 200", {200, R"({"code":500,"data":{"total":3}})"}, false},
      {"HTTP 500", {500, R"({"code":200,"data":{"total":1}})"}, false},
      {"texts for numbers", {200, R"({"code":"200","data":{"total":"1"}})"}, false},
      {"fraction", {200, R"({"code":200,"data":{"total":1.5}})"}, false},
      {"data a list", {200, R"({"code":200,"data":[1]})"}, false},
      {"not JSON", {200, "<html>"}, false},
      {"1 MB body", {200, R"({"code":200,"data":{"total":1},"pad":")" + std::string(1 << 20, 'x') + "\"}"}, false},
      {"redirect", {302, "", false, server.Url("/yes")}, false},
      {"no answer", {200, "", true}, false},
  };
  // "/yes" answers as an update; the redirect case points there, so a true result would show that
  // the redirect was followed.
  server.Set("/yes", {200, R"({"code":200,"data":{"total":1}})"});
  app::HttpLimits limits;
  // Caps the whole request, so the "no answer" case, whose server never replies, fails after half
  // a second instead of hanging the test.
  limits.total = 500ms;  // the stalled server
  for (const auto& c : cases) {
    server.Set("/api/pelmora/1.0", c.answer);
    EXPECT_EQ(app::IsUpdateAvailable(info, limits), c.update) << c.what;
  }
  // Eleven cases must cost exactly eleven requests; a followed redirect (an extra hit on "/yes")
  // or a retry would raise the count.
  EXPECT_EQ(server.Requests(), static_cast<int>(std::size(cases))) << "one request each, no redirect followed";
  EXPECT_FALSE(app::IsUpdateAvailable(dir / "missing.json", limits));
}

// AllowedFetchUrl accepts https to any host but plain http only to a loopback host, and it reports
// refusals in `why`. "127.0.0.1.example.org" checks that the host is compared whole rather than by
// prefix.
TEST(VersionCheck, OnlyHttpsOrLoopbackHttpIsFetched) {
  const std::pair<const char*, bool> cases[] = {
      {"https://example.org/x", true},   {"http://127.0.0.1:8080/x", true}, {"http://localhost/x", true},
      {"http://example.org/x", false},   {"ftp://example.org/x", false},    {"file:///etc/passwd", false},
      {"http://127.0.0.1.example.org/x", false}, {"not a url", false},
  };
  for (const auto& [url, ok] : cases) {
    std::string why;
    EXPECT_EQ(app::AllowedFetchUrl(url, why), ok) << url << ": " << why;
  }
  // HttpGet enforces the same rule itself: a plain-http outside host fails even though no server
  // was set up for it.
  EXPECT_FALSE(app::HttpGet("http://example.org/x").ok);
}

TEST(Download, WholeAnswerIsRenamedIntoPlaceAndAnythingElseLeavesNothing) {
  HttpServer server;
  TempDir dir;
  const std::string body(1000, 'a');  // not a multiple of 512
  server.Set("/f/setup.run", {200, body});
  server.Set("/f/fail.run", {500, "error page"});
  server.Set("/f/big.run", {200, std::string(5000, 'b')});
  app::HttpLimits limits;
  // With a limit of 4096 bytes, the 1000-byte setup.run fits while the 5000-byte big.run must be
  // refused.
  limits.maxBytes = 4096;

  // The saved file takes the last path segment of the URL as its name inside the target folder.
  const auto ok = app::DownloadFile(server.Url("/f/setup.run"), dir.path(), {}, limits);
  ASSERT_TRUE(ok.ok) << ok.error;
  EXPECT_EQ(ok.path, dir / "setup.run");
  std::string text;
  ASSERT_TRUE(platform::ReadFile(ok.path, text));
  EXPECT_EQ(text, body);
  struct stat st {};
  ASSERT_EQ(::stat(ok.path.c_str(), &st), 0);
  // The mask 0111 covers the execute bits of owner, group and others; all three must be clear.
  EXPECT_EQ(st.st_mode & 0111, 0u) << "never executable";

  // A failure is reported as one and keeps what was there.
  std::ofstream(dir / "fail.run") << "old";
  // Both a server error and an over-limit body must report failure, with an error text and no
  // path.
  for (const char* name : {"fail.run", "big.run"}) {
    const auto r = app::DownloadFile(server.Url(std::string("/f/") + name), dir.path(), {}, limits);
    EXPECT_FALSE(r.ok) << name;
    EXPECT_TRUE(r.path.empty());
    EXPECT_FALSE(r.error.empty());
  }
  // The earlier fail.run still reads "old", so a failed download never replaces an existing file.
  ASSERT_TRUE(platform::ReadFile(dir / "fail.run", text));
  EXPECT_EQ(text, "old");
  EXPECT_FALSE(std::filesystem::exists(dir / "big.run"));
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    (void)e;
    ++files;
  }
  // Only setup.run and fail.run may remain; a partial download left under some temporary name
  // would raise the count to three.
  EXPECT_EQ(files, 2) << "no temporary file left behind";
}

// Each spoil breaks one condition of an otherwise good setup, and the loop restores the mode and
// owner before the next case, so every rejection has exactly one cause.
TEST(Updater, OnlyRootOwnedProgramsNobodyElseCanWriteAreStarted) {
  // Making the program root-owned again with chown needs root, so the test is skipped otherwise.
  if (::getuid() != 0) GTEST_SKIP() << "needs root to make root-owned files";
  TempDir dir;
  const std::string bin = dir / "libexec";
  std::filesystem::create_directories(bin);
  ::chmod(bin.c_str(), 0755);
  const std::string program = bin + "/AutoUpdate";
  const std::string marker = dir / "started";
  // The script writes a marker file, so the test can see that the launch really ran the program.
  std::ofstream(program) << "#!/bin/sh\necho started > '" << marker << "'\n";
  ::chmod(program.c_str(), 0755);
  std::string why;
  // Baseline: a root-owned 0755 program in a 0755 folder is accepted, and the full path is
  // returned.
  EXPECT_EQ(app::TrustedProgram(bin, "AutoUpdate", why), program) << why;

  struct Case {
    const char* what;
    std::function<void()> spoil;
  };
  const Case cases[] = {
      {"group-writable", [&] { ::chmod(program.c_str(), 0775); }},
      {"others-writable", [&] { ::chmod(program.c_str(), 0757); }},
      {"not executable", [&] { ::chmod(program.c_str(), 0644); }},
      {"owned by a user", [&] { ::chown(program.c_str(), 65534, 65534); }},
      {"folder writable by others", [&] { ::chmod(bin.c_str(), 0777); }},
  };
  for (const auto& c : cases) {
    c.spoil();
    EXPECT_EQ(app::TrustedProgram(bin, "AutoUpdate", why), "") << c.what;
    // LaunchInstalled runs the same check and reports NotInstalled instead of starting a rejected
    // program.
    EXPECT_EQ(app::LaunchInstalled(bin, "AutoUpdate"), app::LaunchResult::NotInstalled) << c.what;
    ::chmod(program.c_str(), 0755);
    ::chown(program.c_str(), 0, 0);
    ::chmod(bin.c_str(), 0755);
  }
  EXPECT_EQ(app::TrustedProgram(bin, "Missing", why), "");

  // The launch does not wait for the program, so the marker is polled for up to five seconds.
  ASSERT_EQ(app::LaunchInstalled(bin, "AutoUpdate"), app::LaunchResult::Started);
  QElapsedTimer t;
  t.start();
  while (!std::filesystem::exists(marker) && t.elapsed() < 5000) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(std::filesystem::exists(marker));
}

TEST(Updater, RunningMeansAProcessOfThisUserRunsThatFile) {
  char self[4096];
  // readlink does not add a terminator, so one byte of the buffer is kept for the '\0' written
  // below.
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = '\0';
  // The test binary is certainly running for this user; a path that no process runs must give
  // false.
  EXPECT_TRUE(app::IsRunningForUser(self));
  EXPECT_FALSE(app::IsRunningForUser("/nonexistent/AutoUpdate"));
}

// --- through the windows --------------------------------------------------------

class UpdateWndTest : public MainWndTest {
 protected:
  // The desktop opener is replaced by a recorder that reports success, so release-page and
  // document links land in opened_ and no browser is started.
  void SetUp() override {
    MainWndTest::SetUp();
    app::HttpGlobalInit();
    app::SetDesktopOpener([this](const QUrl& url) {
      opened_.push_back(url.toString().toStdString());
      return true;
    });
    Set("Device", "OKA_GM1En", "1");
  }
  // The opener is reset after the window is gone, so nothing later calls the recorder, which
  // captures this fixture.
  void TearDown() override {
    MainWndTest::TearDown();
    app::SetDesktopOpener({});
  }
  std::vector<std::string> opened_;
  HttpServer server_;
};

TEST_F(UpdateWndTest, ForcedUpdateWithoutAnInstalledUpdaterOpensTheReleasePage) {
  Start({"gm1"});
  // A first parameter of 1 marks the update as forced: with no installed updater the release page
  // opens at once, and the server is never queried.
  wnd_->SendMessage(ui::Message{app::kMsgStartUpdater, 1, 0, {}});
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0], app::kReleasePage);
  EXPECT_EQ(server_.Requests(), 0) << "no query when forced";
}

TEST_F(UpdateWndTest, QueryRunsOffTheUiThreadAndANewerVersionOpensTheReleasePage) {
  WriteVersionInfo(app::kVersionInfoPath, server_.Url("/api/"));
  // This first answer never comes. If the query ran on the UI thread, the 10 ms timer could not
  // reach five ticks while it waits.
  server_.Set("/api/pelmora/1.0", {200, "", true});  // stalls
  Start({"gm1"});
  wnd_->SendMessage(ui::Message{app::kMsgStartUpdater, 0, 0, {}});
  // The UI keeps ticking while the server does not answer.
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(10);
  EXPECT_TRUE(PumpUntil([&] { return ticks >= 5; }));
  // The request reached the server but has no answer, so nothing may be opened yet.
  EXPECT_EQ(server_.Requests(), 1);
  EXPECT_TRUE(opened_.empty()) << "the query is still waiting";

  server_.Set("/api/pelmora/1.0", {200, R"({"code":200,"data":{"total":0}})"});
  wnd_->SendMessage(ui::Message{app::kMsgStartUpdater, 0, 0, {}});
  Pump(300);
  EXPECT_TRUE(opened_.empty()) << "total 0 is no update";

  server_.Set("/api/pelmora/1.0", {200, R"({"code":200,"data":{"total":2}})"});
  wnd_->SendMessage(ui::Message{app::kMsgStartUpdater, 0, 0, {}});
  // Only a positive total (here 2) opens the release page, once the worker's answer reaches the
  // window.
  ASSERT_TRUE(PumpUntil([&] { return !opened_.empty(); }));
  EXPECT_EQ(opened_[0], app::kReleasePage);
}

TEST_F(UpdateWndTest, VersionWindowButtons) {
  // The local version file names the server URL that btn_DownVersion fetches SeverVersion.json
  // from.
  std::ofstream(app::kLocalVersionPath) << R"({"LocalVersion":{"CurVersion":"1.0","SeverCenterURL":")"
                                        << server_.Url("/SeverVersion.json") << "\"}}";
  server_.Set("/SeverVersion.json", {200, R"({"SeverVersion":{"MaxVersion":"1.2"}})"});
  server_.Set("/dl/pelmora-setup.run", {200, std::string(700, 'p')});
  TempDir downloads;
  Set("Update", "InstallerUrl", server_.Url("/dl/pelmora-setup.run"));
  Set("Update", "DownloadDir", downloads.path());
  Start({"gm1"});
  bool ran = false;
  // WhenShown runs the checks once the version window appears. The window is modal, so the click
  // on modal_popwnd_btn below returns only after closebtn closes it.
  WhenShown([] { return ui::Window::FindWindowByTitle(app::SoftVersion::kTitle); }, [&](ui::Window& shown) {
    auto* w = dynamic_cast<app::SoftVersion*>(&shown);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->width(), 800);
    EXPECT_EQ(w->height(), 572);
    // Before any download: the box says so and the label shows "0".
    w->FindControl("btn_IndexVersion")->Click();
    EXPECT_NE(ui::Window::FindWindowByTitle("msgwnd"), nullptr);
    EXPECT_EQ(w->FindControl("lab_IndexVersion")->GetText(), "Installed 0, newest 0");

    w->FindControl("btn_DownVersion")->Click();
    // The download runs as a background job; the wait needs both no running jobs and the fetched
    // file in the working directory.
    ASSERT_TRUE(PumpUntil([&] { return w->JobsRunning() == 0 && std::filesystem::exists("SeverVersion.json"); }));
    w->FindControl("btn_IndexVersion")->Click();
    EXPECT_EQ(w->FindControl("lab_IndexVersion")->GetText(), "Installed 1.0, newest 1.2");

    // btn_TempBtn downloads InstallerUrl into DownloadDir. The file must arrive whole at 700
    // bytes, with no execute bits, and the label must show its path.
    w->FindControl("btn_TempBtn")->Click();
    ASSERT_TRUE(PumpUntil([&] { return w->JobsRunning() == 0; }));
    Pump(20);
    const std::string file = downloads / "pelmora-setup.run";
    EXPECT_EQ(std::filesystem::file_size(file), 700u);
    EXPECT_EQ(static_cast<unsigned>(std::filesystem::status(file).permissions() &
                                    (std::filesystem::perms::owner_exec | std::filesystem::perms::group_exec |
                                     std::filesystem::perms::others_exec)),
              0u);
    EXPECT_NE(w->FindControl("lab_download")->GetText().find(file), std::string::npos);

    // With no updater installed, the start button falls back to the release page, and btn_OpenPdf
    // opens the README; these are the two links checked after the window closes.
    w->FindControl("btn_StartUpdata")->Click();  // no installer installed
    w->FindControl("btn_OpenPdf")->Click();
    ran = true;
    w->FindControl("closebtn")->Click();
  });
  wnd_->FindControl("modal_popwnd_btn")->Click();
  // ran is set only if the callback got through all its assertions before closing the window.
  EXPECT_TRUE(ran);
  ASSERT_EQ(opened_.size(), 2u);
  EXPECT_EQ(opened_[0], app::kReleasePage);
  EXPECT_EQ(opened_[1], "https://github.com/pelmora/pelmora/blob/main/README.md");
}

}  // namespace
}  // namespace pelmora::testing
