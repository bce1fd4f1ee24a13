/*
 * Runs WxServer::tick on its own thread while running_ holds; Start and Stop flip running_ with
 * exchange, so repeated calls do nothing, and Stop interrupts the tick's wait before joining.
 */
#include "net/link_service.h"

#include <pthread.h>

#include "log/log.h"

namespace io::src {

LinkService::LinkService(LinkHost& host, LinkSettings settings) : server_(host, std::move(settings)) {}

LinkService::~LinkService() { Stop(); }

void LinkService::Start() {
  if (running_.exchange(true)) return;
  thread_ = std::thread([this] {
    pthread_setname_np(pthread_self(), "ServiceLink");
    while (running_) server_.tick();
    // Queued writes get up to kStopFlush to go out, only while still connected.
    if (server_.connected() && !server_.flush(kStopFlush))
      pelmora::log::Warning("%s: queued messages not written before the link stopped",
                            server_.link_name().c_str());
  });
}

void LinkService::Stop() {
  if (!running_.exchange(false)) return;
  server_.interrupt();
  if (thread_.joinable()) thread_.join();
}

}  // namespace io::src
