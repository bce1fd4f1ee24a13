#pragma once
// The service link thread: owns the one WxServer and runs its loop until
// stopped (the program stops it when it exits). What other threads queued
// before Stop() is written before the thread ends, so a last message sent
// just before stopping still reaches the gateway.

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "net/wx_server.h"

namespace io::src {

class LinkService {
 public:
  static constexpr std::chrono::milliseconds kStopFlush{500};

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
