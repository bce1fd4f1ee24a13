#pragma once
// What the service link benchmarks share: the test gateway (node + ws) on a
// free loopback port and a link that has registered with it.

#include <chrono>
#include <cstdio>
#include <memory>

#include "gateway_process.h"
#include "log/log.h"
#include "net/link_service.h"
#include "net/recording_host.h"

namespace pelmora::bench {

class LinkRig {
 public:
  LinkRig() {
    log::Log::Instance().SetConsoleCopy(false);
    if (!gateway_.ok()) {
      std::fprintf(stderr, "gateway: %s\n", gateway_.error().c_str());
      return;
    }
    io::src::LinkSettings settings;
    settings.url = "ws://127.0.0.1:" + std::to_string(gateway_.port());
    service_ = std::make_unique<io::src::LinkService>(host_, settings);
    service_->Start();
    ok_ = gateway_
              .WaitFor(
                  [](const nlohmann::json& e) {
                    return e["ev"] == "message" && e["json"].value("cmd", "") == "ss_reg_server";
                  },
                  std::chrono::seconds(10))
              .has_value();
    if (!ok_) std::fprintf(stderr, "the link did not register\n");
  }

  // The gateway runs and the link registered with it.
  bool ok() const { return ok_; }
  testing::GatewayProcess& gateway() { return gateway_; }
  io::src::LinkService& service() { return *service_; }

 private:
  testing::GatewayProcess gateway_{testing::GatewayProcess::FreePort()};
  testing::RecordingHost host_;
  std::unique_ptr<io::src::LinkService> service_;  // stopped first
  bool ok_ = false;
};

}  // namespace pelmora::bench
