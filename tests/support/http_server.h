/*
 * Binds a listening socket on the loopback address at a port the kernel picks, then serves one
 * connection at a time from a single thread started in the constructor. For each connection, Serve
 * reads the request head, takes the path from the request line and looks it up in the answers map.
 * That map shares a mutex with Set, so tests may change answers while the server runs; unknown
 * paths get 404. Stalled connections are kept open in held_, and the destructor closes them only
 * after the loop thread is stopped and joined.
 */
#pragma once
// A loopback HTTP server for tests: answers each request with what the test
// set for its path (status, body), or stalls (accepts and never answers) so
// timeouts and cancellation can be seen. One thread, stopped and joined by
// the destructor.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pelmora::testing {

class HttpServer {
 public:
  struct Answer {
    int status = 200;
    std::string body;
    bool stall = false;  // never answer
    std::string location;  // a Location header (redirects)
  };

  HttpServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    ::listen(fd_, 16);
    // sa was zeroed, so bind asked for port 0 and the kernel chose a free one; getsockname reads
    // that choice back for Url.
    socklen_t len = sizeof sa;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
    port_ = ntohs(sa.sin_port);
    thread_ = std::thread([this] { Loop(); });
  }
  ~HttpServer() {
    // Setting stop_ ends both the accept loop and a pending read in Serve within one 20 ms poll,
    // so join returns; held_ is closed after the join, once no thread touches it.
    stop_ = true;
    thread_.join();
    for (int c : held_) ::close(c);
    ::close(fd_);
  }

  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  void Set(const std::string& path, Answer answer) {
    std::lock_guard lock(mutex_);
    answers_[path] = std::move(answer);
  }
  int Requests() const { return requests_.load(); }

 private:
  void Loop() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      Serve(c);
    }
  }
  void Serve(int c) {
    std::string request;
    char buf[4096];
    // Only the head up to the blank line is read, so any request body is ignored; a peer that
    // closes early still gets its partial text looked up.
    while (request.find("\r\n\r\n") == std::string::npos && !stop_) {
      pollfd p{c, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      request.append(buf, static_cast<size_t>(n));
    }
    ++requests_;
    const size_t sp = request.find(' ');
    // The path is the text between the first two spaces, query included: "GET /a?b HTTP/1.1" gives
    // "/a?b".
    const std::string path = sp == std::string::npos ? "" : request.substr(sp + 1, request.find(' ', sp + 1) - sp - 1);
    Answer a;
    {
      std::lock_guard lock(mutex_);
      auto it = answers_.find(path);
      a = it == answers_.end() ? Answer{404, "not found"} : it->second;
    }
    if (a.stall) {
      held_.push_back(c);
      return;
    }
    std::string out = "HTTP/1.1 " + std::to_string(a.status) + " X\r\nContent-Length: " +
                      std::to_string(a.body.size()) + "\r\nConnection: close\r\n";
    if (!a.location.empty()) out += "Location: " + a.location + "\r\n";
    out += "\r\n" + a.body;
    size_t done = 0;
    while (done < out.size()) {
      // MSG_NOSIGNAL turns a write to a client that hung up into an error instead of a SIGPIPE
      // that would end the test process.
      const ssize_t n = ::send(c, out.data() + done, out.size() - done, MSG_NOSIGNAL);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::close(c);
  }

  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> requests_{0};
  std::mutex mutex_;
  std::map<std::string, Answer> answers_;
  std::vector<int> held_;
  std::thread thread_;
};

}  // namespace pelmora::testing
