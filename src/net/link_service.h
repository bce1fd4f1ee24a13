#pragma once
// The service link thread: owns the one WxServer and runs its loop until
// stopped (the program stops it when it exits).

#include <atomic>
#include <memory>
#include <thread>

#include "net/wx_server.h"

namespace io::src {

class LinkService {
 public:
  LinkService(LinkHost& host, LinkSettings settings);
  ~LinkService();
  LinkService(const LinkService&) = delete;
  LinkService& operator=(const LinkService&) = delete;

  void Start();
  void Stop();
  WxServer& server() { return server_; }

 private:
  WxServer server_;
  std::atomic<bool> running_{false};
  std::thread thread_;
};

}  // namespace io::src
