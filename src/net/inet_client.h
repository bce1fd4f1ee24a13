#pragma once
// The JSON message layer of one WebSocket link: the envelope, requests with
// their pending responses and the 5000 ms timeout, notifications, responses,
// a handler per command, heartbeats and reconnection.
//
// Threads: tick() and every handler run on the link's own thread. request(),
// notify(), respond() may also be called from other threads (the UI): writes
// go through the transport's send lock and the pending map has its own lock.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "net/json_util.h"
#include "net/tcp_websocket_client.h"

namespace io::src {

inline constexpr int kTypeRequest = 1;
inline constexpr int kTypeResponse = 2;
inline constexpr int kTypeRequestAlt = 3;
inline constexpr int kTypeNotify = 4;
inline constexpr int kStateOk = 200;
inline constexpr int kStateFailed = 300;
inline constexpr int kStateTimeout = 401;

class INetClient {
 public:
  using Handler = std::function<void(INetClient&, const Json&)>;

  static constexpr uint32_t kBufferSize = 10 * 1024 * 1024;
  static constexpr std::chrono::milliseconds kRequestTimeout{5000};
  static constexpr std::chrono::milliseconds kHeartbeat{5000};
  static constexpr std::chrono::milliseconds kRetry{1000};
  // The longest the connected loop sleeps when nothing happens.
  static constexpr std::chrono::milliseconds kIdleWait{1000};

  INetClient(std::string linkName, std::string url);
  virtual ~INetClient();
  INetClient(const INetClient&) = delete;
  INetClient& operator=(const INetClient&) = delete;

  bool request(const std::string& cmd, Json data, Handler onResponse = {});
  bool notify(const std::string& cmd, Json data);
  bool respond(const Json& req, Json data);
  bool respond_error(const Json& req, const std::string& text);
  void on(const std::string& cmd, Handler handler);

  // One pass of the service loop.
  void tick();
  // Ends a wait of tick() early (the owner is shutting down).
  void interrupt();
  // Drives the connection until everything queued has been written, the
  // link is lost or `timeout` has passed; true when all of it went out. Only on
  // the thread that runs tick(), or once no thread does.
  bool flush(std::chrono::milliseconds timeout);

  // The dispatch of one received text frame; also the fuzzing entry.
  void on_text(std::string_view payload);

  const std::string& link_name() const { return linkName_; }
  const std::string& url() const { return url_; }
  bool connected() const { return ws_.connected(); }
  // Connected, the handshake done and "onopen" handled: other threads may
  // send now.
  bool is_open() const { return open_ && ws_.connected(); }
  int request_counter() const;
  size_t pending_requests() const;

 protected:
  TcpWebSocketClient ws_;

 private:
  bool transfer(const Json& msg);
  void dispatch(const std::string& cmd, const Json& msg);
  void expire_requests();
  // How long the connected loop may sleep: until the next thing it must do.
  int idle_wait_ms();
  void link_event(const char* cmd);
  bool send_response(const Json& req, int state, Json data);

  struct Pending {
    int64_t sentMs;
    Handler handler;
  };

  std::string linkName_;
  std::string url_;
  std::map<std::string, Handler> handlers_;
  mutable std::mutex pendingMutex_;
  std::map<int, Pending> pending_;
  int counter_ = 0;
  std::atomic<int64_t> lastWrite_{0};  // steady clock, nanoseconds
  std::chrono::steady_clock::time_point lastAttempt_{};
  bool attempted_ = false;
  std::atomic<bool> open_{false};

  std::mutex waitMutex_;
  std::condition_variable waitCv_;
  bool interrupted_ = false;
};

}  // namespace io::src
