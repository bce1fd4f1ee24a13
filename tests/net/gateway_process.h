#pragma once
// Starts a scriptable WebSocket gateway on a loopback port, sends it
// commands and collects what it reports, one JSON object per line. Two
// implementations speak the same lines: gateway/gateway.js (node and the npm
// `ws` package) and gateway/gateway.py (Debian's python3-websockets). The
// environment variable PELMORA_GATEWAY=python makes the Python one the
// default, so a suite runs against either.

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

  enum class Impl { Default, Node, Python };

  // Starts the gateway on `port` and waits until it listens. ok() tells
  // whether that worked; error() why not. args go to the gateway (the Python
  // one takes --ping-interval S and --ping-timeout S).
  explicit GatewayProcess(int port, Impl impl = Impl::Default, std::vector<std::string> args = {});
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
  // Python instead of node: chosen, or PELMORA_GATEWAY=python.
  static bool IsPython(Impl impl);
  bool python() const { return python_; }

 private:
  void ReadLoop();

  int port_;
  pid_t pid_ = -1;
  int toChild_ = -1;
  int fromChild_ = -1;
  bool ok_ = false;
  bool python_ = false;
  std::string error_;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<Json> events_;
  int syncId_ = 0;
};

}  // namespace pelmora::testing
