#pragma once
// Starts the scriptable WebSocket gateway (gateway/gateway.js on node and the
// npm `ws` package) on a loopback port, sends it commands and collects what
// it reports, one JSON object per line.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace pelmora::testing {

class GatewayProcess {
 public:
  using Json = nlohmann::json;
  using Pred = std::function<bool(const Json&)>;

  // Starts the gateway on `port` and waits until it listens. ok() tells
  // whether that worked; error() why not.
  explicit GatewayProcess(int port);
  ~GatewayProcess();
  GatewayProcess(const GatewayProcess&) = delete;
  GatewayProcess& operator=(const GatewayProcess&) = delete;

  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }
  int port() const { return port_; }

  void Command(const Json& command);
  // Sends a command and waits until the gateway has read every earlier one.
  bool Sync(std::chrono::milliseconds timeout = std::chrono::seconds(5));

  // Index of the next event; WaitFor(from) looks only at events after it.
  size_t Mark();
  std::optional<Json> WaitFor(const Pred& pred, std::chrono::milliseconds timeout, size_t from = 0);
  std::vector<Json> Events(const Pred& pred, size_t from = 0);

  // Stops the process (the port is free again afterwards).
  void Stop();

  // A loopback port nothing listens on right now.
  static int FreePort();
  // The gateway script; empty when its node modules are not installed.
  static std::string ScriptPath();

 private:
  void ReadLoop();

  int port_;
  pid_t pid_ = -1;
  int toChild_ = -1;
  int fromChild_ = -1;
  bool ok_ = false;
  std::string error_;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<Json> events_;
  int syncId_ = 0;
};

}  // namespace pelmora::testing
