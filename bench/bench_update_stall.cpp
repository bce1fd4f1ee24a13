// The UI thread while the update query waits on a server that never
// answers: a 1 ms timer on the UI thread records the longest gap between its
// ticks over 2 s, with the query started from the UI thread as the main
// window starts it (a worker job). Bound: 16 ms, one frame at 60 Hz.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "app/background_jobs.h"
#include "app/http_fetch.h"
#include "app/version_check.h"
#include "support/http_server.h"
#include "support/temp_dir.h"

int main(int argc, char** argv) {
  constexpr double kBoundMs = 16.0;
  QCoreApplication app(argc, argv);
  pelmora::app::HttpGlobalInit();
  pelmora::testing::HttpServer server;
  server.Set("/api/pelmora/1.0", {200, "", true});  // accepts, never answers
  pelmora::testing::TempDir dir;
  const std::string info = dir / "VersionInfo.json";
  std::FILE* f = std::fopen(info.c_str(), "w");
  if (!f) return 1;
  std::fprintf(f, R"({"product_name":"pelmora","version":"1.0","update_url":"%s"})", server.Url("/api/").c_str());
  std::fclose(f);

  double longestMs = 0;
  int ticks = 0;
  {
    pelmora::app::BackgroundJobs jobs;  // cancelled and joined when it goes
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
      const qint64 now = clock.nsecsElapsed();
      longestMs = std::max(longestMs, (now - last) / 1e6);
      last = now;
      if (++ticks == 10) {
        // The query starts from the UI thread, as message 2037 starts it.
        pelmora::app::HttpLimits limits;
        limits.cancel = jobs.CancelFlag();
        jobs.Run([&info, limits] { pelmora::app::IsUpdateAvailable(info, limits); });
      }
      if (clock.elapsed() > 2000) app.quit();
    });
    tick.start(1);
    app.exec();
    if (server.Requests() != 1) {
      std::fprintf(stderr, "the query did not reach the server\n");
      return 1;
    }
  }
  std::printf("UI thread while the update query waits on a stalled server: longest stall %.2f ms over %d ticks "
              "(bound %.0f ms, ratio %.3f)\n",
              longestMs, ticks, kBoundMs, longestMs / kBoundMs);
  return longestMs <= kBoundMs ? 0 : 1;
}
