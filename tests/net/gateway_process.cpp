/*
 * Runs the test gateway as a child process and talks to it through two pipes. Commands go to its
 * standard input as one JSON line each. A reader thread splits its standard output into JSON
 * events and appends them to events_. events_ is guarded by mutex_, and cv_ wakes waiters on every
 * new event. Mark, WaitFor, Events and Sync address events by index, so a caller takes a Mark
 * before sending a command and then waits from it. The constructor blocks until the gateway
 * reports it is listening or fails. Stop, which the destructor also runs, closes the input,
 * terminates and reaps the child, joins the reader and finally closes the output pipe.
 */
#include "gateway_process.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

// Handed to posix_spawnp so the gateway inherits this process's environment.
extern char** environ;

namespace pelmora::testing {

std::string GatewayProcess::ScriptPath() {
  const std::string dir = std::string(PELMORA_SOURCE_DIR) + "/tests/net/gateway";
  // Returns empty when the ws package is absent; the constructor turns that into an error instead
  // of starting node.
  if (!std::filesystem::exists(dir + "/node_modules/ws")) return {};
  return dir + "/gateway.js";
}

// Binds port 0 on loopback so the kernel picks an unused port, reads back the chosen port with
// getsockname, and then closes the socket.
int GatewayProcess::FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  socklen_t len = sizeof sa;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  ::close(fd);
  return ntohs(sa.sin_port);
}

bool GatewayProcess::IsPython(Impl impl) {
  // An explicit Node or Python choice wins. Only Default consults PELMORA_GATEWAY, and any value
  // other than exactly "python", or no value at all, means node.
  if (impl != Impl::Default) return impl == Impl::Python;
  const char* env = std::getenv("PELMORA_GATEWAY");
  return env && std::string(env) == "python";
}

GatewayProcess::GatewayProcess(int port, Impl impl, std::vector<std::string> args)
    : port_(port), python_(IsPython(impl)) {
  // The system's Python: it carries python3-websockets, a pyenv one does not.
  const std::string program = python_ ? "/usr/bin/python3" : "node";
  const std::string script =
      python_ ? std::string(PELMORA_SOURCE_DIR) + "/tests/net/gateway/gateway.py" : ScriptPath();
  // Only the node script path can be empty; the Python path is always built.
  if (script.empty()) {
    error_ = "tests/net/gateway/node_modules missing: run scripts/setup";
    return;
  }
  int in[2], out[2];
  // O_CLOEXEC keeps every pipe end out of the child except the two that dup2 places on descriptors
  // 0 and 1, because dup2 clears close-on-exec on the new descriptor.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
    error_ = "pipe failed";
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  const std::string portText = std::to_string(port);
  // argv is program, script and port, then the extra args, ending in nullptr. The pointers refer
  // into program, script, portText and args, which all outlive the spawn call.
  std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(script.c_str()),
                             const_cast<char*>(portText.c_str())};
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int rc = posix_spawnp(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  // The parent closed the child's ends just above, so the reader's read returns end-of-file once
  // the child exits.
  toChild_ = in[1];
  fromChild_ = out[0];
  // After a failed spawn the pipe descriptors stay stored so Stop still closes them; pid_ of -1
  // keeps Stop from signalling.
  if (rc != 0) {
    error_ = "cannot start " + program;
    pid_ = -1;
    return;
  }
  // The reader must run before the wait, because WaitFor only sees events that ReadLoop has
  // stored.
  reader_ = std::thread([this] { ReadLoop(); });
  auto ev = WaitFor([](const Json& e) { return e["ev"] == "listening" || e["ev"] == "listen_error"; },
                    std::chrono::seconds(10));
  // Anything other than a listening event leaves ok_ false. This covers listen_error, whose JSON
  // text becomes error_, and the 10 s timeout.
  if (!ev || (*ev)["ev"] != "listening") {
    error_ = ev ? ev->dump() : "gateway did not start";
    return;
  }
  ok_ = true;
}

GatewayProcess::~GatewayProcess() { Stop(); }

void GatewayProcess::Stop() {
  if (toChild_ >= 0) {
    ::close(toChild_);  // the gateway exits at the end of its input
    toChild_ = -1;
  }
  // SIGTERM covers a child that did not exit on end of input, and waitpid reaps it so its
  // listening port is released. Each field is reset to -1, so Stop can run again, as it does from
  // the destructor.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  // The join comes after the child is gone, since only then does read return 0. fromChild_ is
  // closed after the join so the thread never reads a closed descriptor.
  if (reader_.joinable()) reader_.join();
  if (fromChild_ >= 0) {
    ::close(fromChild_);
    fromChild_ = -1;
  }
}

// A read may end in the middle of a line, so bytes collect in pending and each complete
// newline-terminated line is parsed. A read error or end-of-file ends the thread.
void GatewayProcess::ReadLoop() {
  std::string pending;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fromChild_, buf, sizeof buf);
    if (n <= 0) break;
    pending.append(buf, static_cast<size_t>(n));
    size_t nl;
    while ((nl = pending.find('\n')) != std::string::npos) {
      // With exceptions off, a line that is not valid JSON yields a discarded value, which is
      // skipped.
      Json ev = Json::parse(pending.substr(0, nl), nullptr, false);
      pending.erase(0, nl + 1);
      if (ev.is_discarded()) continue;
      std::lock_guard lock(mutex_);
      events_.push_back(std::move(ev));
      cv_.notify_all();
    }
  }
}

// Loops over partial writes until the whole line is out. It gives up without reporting when the
// gateway was stopped or a write fails.
void GatewayProcess::Command(const Json& command) {
  const std::string line = command.dump() + "\n";
  size_t done = 0;
  while (toChild_ >= 0 && done < line.size()) {
    const ssize_t n = ::write(toChild_, line.data() + done, line.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
}

// The mark is taken before sending so a fast ack is still found. The id grows with each call, so
// an ack from an earlier Sync cannot satisfy this one. Because the gateway reads its input in
// order, the ack shows it has read every earlier command.
bool GatewayProcess::Sync(std::chrono::milliseconds timeout) {
  const int id = ++syncId_;
  const size_t from = Mark();
  Command({{"op", "ack"}, {"id", id}});
  return WaitFor([id](const Json& e) { return e["ev"] == "ack" && e["id"] == id; }, timeout, from)
      .has_value();
}

size_t GatewayProcess::Mark() {
  std::lock_guard lock(mutex_);
  return events_.size();
}

// seen remembers how far the scan got, so each event is tested once across wakeups. wait_until
// releases the mutex while it waits.
std::optional<GatewayProcess::Json> GatewayProcess::WaitFor(const Pred& pred,
                                                            std::chrono::milliseconds timeout, size_t from) {
  std::unique_lock lock(mutex_);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  size_t seen = from;
  for (;;) {
    for (; seen < events_.size(); ++seen)
      if (pred(events_[seen])) return events_[seen];
    // After the deadline, one more scan catches events stored together with the timeout. Matches
    // are returned as copies.
    if (cv_.wait_until(lock, deadline) == std::cv_status::timeout) {
      for (; seen < events_.size(); ++seen)
        if (pred(events_[seen])) return events_[seen];
      return std::nullopt;
    }
  }
}

// Returns copies of the matching events from index from onwards, without waiting.
std::vector<GatewayProcess::Json> GatewayProcess::Events(const Pred& pred, size_t from) {
  std::lock_guard lock(mutex_);
  std::vector<Json> out;
  for (size_t i = from; i < events_.size(); ++i)
    if (pred(events_[i])) out.push_back(events_[i]);
  return out;
}

}  // namespace pelmora::testing
