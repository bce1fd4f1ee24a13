#include "net/link_service.h"

#include <pthread.h>

namespace io::src {

LinkService::LinkService(LinkHost& host, LinkSettings settings) : server_(host, std::move(settings)) {}

LinkService::~LinkService() { Stop(); }

void LinkService::Start() {
  if (running_.exchange(true)) return;
  thread_ = std::thread([this] {
    pthread_setname_np(pthread_self(), "ServiceLink");
    while (running_) server_.tick();
  });
}

void LinkService::Stop() {
  if (!running_.exchange(false)) return;
  server_.interrupt();
  if (thread_.joinable()) thread_.join();
}

}  // namespace io::src
