/*
 * INetClient runs a JSON request, response and notify protocol over a WebSocketClientC. tick is
 * the driver. While disconnected it makes at most one connect attempt per kRetry. While connected
 * it expires overdue requests, sends a heartbeat when nothing has been written for kHeartbeat, and
 * pumps the socket for idle_wait_ms. on_text routes requests and notifies by "cmd" to handlers
 * registered with on, and responses by "msgId" to the pending_ entry. Link events reach the same
 * handlers as "onopen", "onclose" and "onerror". pendingMutex_ guards counter_ and pending_;
 * interrupt ends every wait.
 */
#include "net/inet_client.h"

#include "log/log.h"

namespace io::src {

namespace log = pelmora::log;

namespace {
int64_t SteadyNanos() { return std::chrono::steady_clock::now().time_since_epoch().count(); }
int64_t SteadyMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

INetClient::INetClient(std::string linkName, std::string url)
    : ws_(kBufferSize, kBufferSize), linkName_(std::move(linkName)), url_(std::move(url)) {
  ws_.onOpen = [this] {
    link_event("onopen");
    // Only now: what "onopen" sends (the registration) goes first.
    open_ = true;
  };
  ws_.onClose = [this] { link_event("onclose"); };
  // Pong and close frames are only logged. Every other frame's payload is parsed as JSON text.
  ws_.onMessage = [this](WebSocketClientC& c) {
    if (c.frame().opcode == kOpPong) {
      log::Info("websocket server say: PONG");
      return;
    }
    if (c.frame().opcode == kOpClose) {
      log::Info("websocket server say: CLOSE");
      return;
    }
    on_text(c.payload());
  };
}

INetClient::~INetClient() = default;

void INetClient::on(const std::string& cmd, Handler handler) { handlers_[cmd] = std::move(handler); }

int INetClient::request_counter() const {
  std::lock_guard lock(pendingMutex_);
  return counter_;
}

size_t INetClient::pending_requests() const {
  std::lock_guard lock(pendingMutex_);
  return pending_.size();
}

bool INetClient::transfer(const Json& msg) {
  const std::string text = Compact(msg);
  if (ws_.write_text(text.data(), static_cast<uint32_t>(text.size())) < 0) {
    log::Error("INetClient::transfer::writeText SOCKET_ERROR.");
    return false;
  }
  // lastWrite_ moves only on a successful write; it drives the heartbeat and idle wait.
  lastWrite_ = SteadyNanos();
  return true;
}

bool INetClient::request(const std::string& cmd, Json data, Handler onResponse) {
  int msgId;
  {
    std::lock_guard lock(pendingMutex_);
    // The id is taken under the lock, so concurrent requests get distinct ids. A request without a
    // handler, such as the heartbeat, leaves no pending entry.
    msgId = ++counter_;
    // Stored before sending, so an answer can never arrive before its entry.
    if (onResponse) pending_[msgId] = Pending{SteadyMillis(), std::move(onResponse)};
  }
  Json msg = {{"cmd", cmd},
              {"msgId", msgId},
              {"type", kTypeRequest},
              {"time", NowMillis()},
              {"data", std::move(data)}};
  // On a failed send the entry is removed, so its handler is never called, neither by a response
  // nor by the timeout.
  if (transfer(msg)) return true;
  std::lock_guard lock(pendingMutex_);
  pending_.erase(msgId);
  return false;
}

bool INetClient::notify(const std::string& cmd, Json data) {
  Json msg = {{"cmd", cmd}, {"type", kTypeNotify}, {"time", NowMillis()}, {"data", std::move(data)}};
  return transfer(msg);
}

bool INetClient::send_response(const Json& req, int state, Json data) {
  // The response echoes the request's clientId and msgId. If either is missing or of the wrong
  // type, nothing is sent and false is returned.
  const auto clientId = GetUint64(req, "clientId");
  if (!clientId) {
    log::Error("not found key<%s>.", "clientId");
    return false;
  }
  const auto msgId = GetInt(req, "msgId");
  if (!msgId) {
    log::Error("not found key<%s>.", "msgId");
    return false;
  }
  Json msg = {{"state", state},        {"msgId", *msgId},     {"clientId", *clientId},
              {"type", kTypeResponse}, {"time", NowMillis()}, {"data", std::move(data)}};
  return transfer(msg);
}

bool INetClient::respond(const Json& req, Json data) { return send_response(req, kStateOk, std::move(data)); }

bool INetClient::respond_error(const Json& req, const std::string& text) {
  return send_response(req, kStateFailed, text);
}

void INetClient::dispatch(const std::string& cmd, const Json& msg) {
  auto it = handlers_.find(cmd);
  if (it == handlers_.end()) {
    log::Info("%s::INetClient::on_net_msg_do not found cmd<%s>.", linkName_.c_str(), cmd.c_str());
    return;
  }
  // Only std::exception is caught.
  try {
    it->second(*this, msg);
  } catch (const std::exception& e) {
    // A handler meeting a value it did not expect drops the message; the
    // link goes on.
    log::Error("%s::INetClient handler <%s> failed: %s", linkName_.c_str(), cmd.c_str(), e.what());
  }
}

// Link events carry a message holding only the link name and url, not a protocol message.
void INetClient::link_event(const char* cmd) { dispatch(cmd, Json{{"link_name", linkName_}, {"url", url_}}); }

void INetClient::on_text(std::string_view payload) {
  std::string error;
  const auto parsed = ParseJson(payload, error);
  if (!parsed) {
    log::Error("websocket server say: %s INetClient json::parse error : %s", std::string(payload).c_str(),
               error.c_str());
    return;
  }
  const Json& msg = *parsed;
  if (!Has(msg, "type")) {
    log::Error("not found key<%s>.", "type");
    return;
  }
  const auto type = GetInt(msg, "type");
  if (!type) {
    log::Error("wrong type of key<%s>.", "type");
    return;
  }
  // Requests, alternate requests and notifies all route by "cmd". Other types apart from responses
  // are ignored without a log.
  if (*type == kTypeRequest || *type == kTypeRequestAlt || *type == kTypeNotify) {
    if (!Has(msg, "cmd")) {
      log::Error("not found key<%s>.", "cmd");
      return;
    }
    const auto cmd = GetString(msg, "cmd");
    if (!cmd) {
      log::Error("wrong type of key<%s>.", "cmd");
      return;
    }
    dispatch(*cmd, msg);
  } else if (*type == kTypeResponse) {
    if (!Has(msg, "msgId")) {
      log::Error("not found key<%s>.", "msgId");
      return;
    }
    const auto msgId = GetInt(msg, "msgId");
    if (!msgId) {
      log::Error("wrong type of key<%s>.", "msgId");
      return;
    }
    // The handler is moved out and erased under the lock and called after it is released. Each
    // entry is thus answered once, by a response or by the timeout. A handler may also send new
    // requests without deadlocking.
    Handler handler;
    {
      std::lock_guard lock(pendingMutex_);
      auto it = pending_.find(*msgId);
      if (it != pending_.end()) {
        handler = std::move(it->second.handler);
        pending_.erase(it);
      }
    }
    if (!handler) {
      log::Info("%s::INetClient::on_net_msg_do not found msgId<%d>.", linkName_.c_str(), *msgId);
      return;
    }
    try {
      handler(*this, msg);
    } catch (const std::exception& e) {
      log::Error("%s::INetClient response handler <%d> failed: %s", linkName_.c_str(), *msgId, e.what());
    }
  }
}

void INetClient::expire_requests() {
  const int64_t now = SteadyMillis();
  std::vector<Handler> expired;
  {
    std::lock_guard lock(pendingMutex_);
    for (auto it = pending_.begin(); it != pending_.end();) {
      // An entry expires once exactly kRequestTimeout has passed since it was sent.
      if (now - it->second.sentMs >= kRequestTimeout.count()) {
        expired.push_back(std::move(it->second.handler));
        it = pending_.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Every expired handler gets this message, with msgId 0 and kStateTimeout, so it must read
  // "state" to see the timeout.
  const Json timeout = {
      {"type", kTypeResponse}, {"msgId", 0}, {"state", kStateTimeout}, {"data", "request timeout"}};
  for (auto& h : expired) {
    try {
      h(*this, timeout);
    } catch (const std::exception& e) {
      log::Error("%s::INetClient timeout handler failed: %s", linkName_.c_str(), e.what());
    }
  }
}

void INetClient::interrupt() {
  {
    std::lock_guard lock(waitMutex_);
    // interrupted_ is never reset here, so every later wait returns at once.
    interrupted_ = true;
  }
  waitCv_.notify_all();
  // Wakes both the retry wait in tick and the socket wait in run_once.
  ws_.wake();
}

int INetClient::idle_wait_ms() {
  {
    std::lock_guard lock(waitMutex_);
    if (interrupted_) return 0;
  }
  // The next heartbeat, else the next request to time out, at the latest
  // kIdleWait from now. A send from another thread ends the wait early.
  const int64_t nowMs = SteadyMillis();
  int64_t wait = kIdleWait.count();
  const int64_t sinceWrite = (SteadyNanos() - lastWrite_) / 1000000;
  // The +1 ends the wait just after the heartbeat interval has passed, when tick's strict > test
  // holds. For example, a last write kHeartbeat − 200 ms ago gives at most 201 ms.
  wait = std::min<int64_t>(wait, kHeartbeat.count() + 1 - sinceWrite);
  {
    std::lock_guard lock(pendingMutex_);
    for (const auto& [id, p] : pending_)
      wait = std::min<int64_t>(wait, p.sentMs + kRequestTimeout.count() - nowMs);
  }
  return static_cast<int>(std::max<int64_t>(wait, 0));
}

bool INetClient::flush(std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  // The socket is pumped in 10 ms steps until the queue drains. The result is false on timeout
  // with data still queued, or if the link dropped, which also fires "onerror".
  while (ws_.connected() && ws_.queued_bytes() > 0) {
    if (std::chrono::steady_clock::now() >= end) return false;
    if (!ws_.run_once(10) && !ws_.connected()) link_event("onerror");
  }
  return ws_.connected();
}

void INetClient::tick() {
  if (!ws_.connected()) {
    // At most one attempt per retry period, however the last one ended (a
    // refused handshake would otherwise reconnect in a tight loop).
    const auto now = std::chrono::steady_clock::now();
    if (attempted_ && now - lastAttempt_ < kRetry) {
      std::unique_lock lock(waitMutex_);
      // Sleeps until the retry period ends or interrupt is called, then returns so the next tick
      // makes the attempt.
      waitCv_.wait_until(lock, lastAttempt_ + kRetry, [this] { return interrupted_; });
      return;
    }
    attempted_ = true;
    lastAttempt_ = now;
    // open_ stays false until onOpen fires for this connection.
    open_ = false;
    // A failed connect still counts as an attempt. On success the heartbeat interval counts from
    // the connection.
    if (ws_.connect_url(url_)) lastWrite_ = SteadyNanos();
    return;
  }
  expire_requests();
  if (SteadyNanos() - lastWrite_ > std::chrono::nanoseconds(kHeartbeat).count()) {
    lastWrite_ = SteadyNanos();
    // The heartbeat is a request with no handler, so it leaves no pending entry.
    request("cs_msg_heart", nullptr);
  }
  // A false return while disconnected means the link dropped during this pump.
  if (!ws_.run_once(idle_wait_ms()) && !ws_.connected()) link_event("onerror");
}

}  // namespace io::src
