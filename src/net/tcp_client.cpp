/*
 * Opens and owns one TCP socket: connect resolves the host, tries each address in turn with a
 * bounded connect, and keeps the first socket that connects inside a Client made by create_client.
 * sendMutex_ guards client_ for append, queued_bytes, close and destruction, so another thread can
 * queue bytes while the owner drives the I/O. register_with_port runs before each new socket
 * connects, on_connect after a successful connect and on_queued after each accepted append.
 */
#include "net/tcp_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "log/log.h"

namespace io::src {

namespace log = pelmora::log;

TcpClient::TcpClient(uint32_t sendSize, uint32_t recvSize) : sendSize_(sendSize), recvSize_(recvSize) {}

// Takes the send lock, so no append can run while the socket is closed.
TcpClient::~TcpClient() {
  std::lock_guard lock(sendMutex_);
  destroy_client_locked();
}

std::unique_ptr<Client> TcpClient::create_client(int sockfd) {
  return std::make_unique<Client>(sockfd, recvSize_, sendSize_);
}

void TcpClient::destroy_client_locked() {
  if (client_ && client_->sockfd() != -1) {
    // The descriptor is set to -1 after close, so a second destroy finds nothing to close.
    if (::close(client_->sockfd()) != 0) log::Error("destory sockfd<%d>", client_->sockfd());
    client_->set_sockfd(-1);
  }
  client_.reset();
  connected_ = false;
}

void TcpClient::close() {
  std::lock_guard lock(sendMutex_);
  destroy_client_locked();
}

int TcpClient::append(const void* bytes, uint32_t n) {
  std::lock_guard lock(sendMutex_);
  if (!client_) return -1;
  const int r = client_->append(bytes, n);
  // on_queued runs under the send lock, and only when the Client accepted the bytes.
  if (r >= 0) on_queued();
  return r;
}

uint32_t TcpClient::queued_bytes() {
  std::lock_guard lock(sendMutex_);
  return client_ ? client_->send_length() : 0;
}

namespace {

// Decimal port text; an empty text means 80. -1 when it is no port number.
int ParsePort(const char* text) {
  // An empty text gives 80 and "8080" gives 8080; "80x", "-1" or "70000" give -1.
  if (*text == '\0') return 80;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v < 0 || v > 65535) return -1;
  return static_cast<int>(v);
}

// connect() that gives up after timeoutMs: 0, or -1 with errno set
// (ETIMEDOUT when the peer never answered).
int ConnectWithin(int fd, const sockaddr* sa, socklen_t len, int timeoutMs) {
  const int flags = ::fcntl(fd, F_GETFL);
  // If the socket cannot be made non-blocking, a plain blocking connect is used with no time
  // limit.
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return ::connect(fd, sa, len);
  int r = ::connect(fd, sa, len);
  if (r != 0 && errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    int ready;
    do {
      ready = ::poll(&p, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    int err = 0;
    socklen_t errLen = sizeof err;
    if (ready == 0) {
      err = ETIMEDOUT;
    } else if (ready < 0) {
      err = errno;
    } else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &errLen) != 0) {
      err = errno;
    }
    r = err == 0 ? 0 : -1;
    errno = err;
  }
  // The flags are restored, and errno is kept across fcntl so the caller still sees the connect
  // error.
  const int saved = errno;
  ::fcntl(fd, F_SETFL, flags);
  errno = saved;
  return r;
}

}  // namespace

int TcpClient::connect(const char* host, const char* port) {
  if (host == nullptr) {
    log::Warning("hostname2ip(hostname is null ptr).");
    return -1;
  }
  if (port == nullptr) {
    log::Warning("hostname2ip(port is null ptr).");
    return -1;
  }
  const int portNo = ParsePort(port);
  if (portNo < 0) {
    log::Warning("hostname2ip(port <%s> is not a port number).", port);
    return -1;
  }
  // Already connected: nothing is resolved again.
  if (client_ && connected_) return 0;

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_ALL;
  addrinfo* list = nullptr;
  // No service is passed: the port is set into each address by hand below.
  const int rc = ::getaddrinfo(host, nullptr, &hints, &list);
  if (rc != 0) {
    log::Error("%s getaddrinfo", host);
    log::Error("errno=%d,errmsg=%s", rc, rc == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(rc));
    if (list) ::freeaddrinfo(list);
    // A resolution failure returns getaddrinfo's own nonzero code rather than -1.
    return rc;
  }

  for (addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
    char numeric[256];
    // The address is turned back into numeric text, used for the log and for inet_pton below.
    if (::getnameinfo(ai->ai_addr, ai->ai_addrlen, numeric, sizeof numeric, nullptr, 0, NI_NUMERICHOST) !=
        0) {
      log::Error("%s getnameinfo", host);
      continue;
    }
    // Each new attempt first closes the socket left by the previous one.
    if (client_) {
      log::Info("warning, initSocket close old socket<%d>...", client_->sockfd());
      close();
    }
    family_ = ai->ai_family;
    const int fd = ::socket(ai->ai_family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) {
      log::SystemError(errno, "create socket failed...");
      continue;
    }
    const int one = 1;
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0)
      log::Warning("setsockopt socket<%d> SO_REUSEADDR failed", fd);

    {
      std::lock_guard lock(sendMutex_);
      // client_ is replaced under the send lock, so an append on another thread sees either the
      // old Client or the new one.
      client_ = create_client(fd);
    }
    if (!register_with_port(*client_)) continue;

    int r = -1;
    if (ai->ai_family == AF_INET) {
      sockaddr_in sa{};
      sa.sin_family = AF_INET;
      sa.sin_port = htons(static_cast<uint16_t>(portNo));
      ::inet_pton(AF_INET, numeric, &sa.sin_addr);
      r = ConnectWithin(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa, connectTimeoutMs_);
    } else if (ai->ai_family == AF_INET6) {
      sockaddr_in6 sa{};
      sa.sin6_family = AF_INET6;
      sa.sin6_port = htons(static_cast<uint16_t>(portNo));
      // A scoped text ("fe80::1%eth0") carries its own scope; inet_pton
      // wants the bare address.
      std::string addr = numeric;
      if (auto pct = addr.find('%'); pct != std::string::npos) addr.resize(pct);
      ::inet_pton(AF_INET6, addr.c_str(), &sa.sin6_addr);
      // The scope comes from the configured interface name; it is 0 when none is set or
      // if_nametoindex finds no such interface.
      sa.sin6_scope_id = interfaceName_.empty() ? 0 : ::if_nametoindex(interfaceName_.c_str());
      r = ConnectWithin(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa, connectTimeoutMs_);
    } else {
      errno = EAFNOSUPPORT;
    }
    // The first address that connects wins; later entries are not tried.
    if (r == 0) {
      connected_ = true;
      on_connect();
      ::freeaddrinfo(list);
      return 0;
    }
    const int err = errno;
    char context[400];
    std::snprintf(context, sizeof context, "<socket=%d> connect <%s:%d> failed...", fd, numeric, portNo);
    log::SystemError(err, context);
  }
  ::freeaddrinfo(list);
  // Do not keep a socket that never connected.
  if (client_) close();
  // -1 when every address failed.
  return -1;
}

}  // namespace io::src
