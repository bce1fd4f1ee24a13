/*
 * Drives one connection with at most one asynchronous receive and at most one asynchronous send
 * outstanding, both completing on the port's private io_context. register_with_port hands the
 * connected descriptor to an Asio socket. run_once then posts any queued send and a receive, and
 * runs completions for up to the timeout. Each handler stores its verdict in lastResult_, which
 * the loop checks after every handler, closing the connection on -1; complete messages are then
 * dispatched through on_message and popped. sendMutex_ guards port_, the send flag and the send
 * buffer against threads that queue bytes.
 */
#include "net/tcp_iocp_client.h"

#ifndef ASIO_STANDALONE
#define ASIO_STANDALONE
#endif
#include <asio.hpp>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "log/log.h"

namespace io::src {

namespace log = pelmora::log;

// The socket is built on this io_context, so completions of its operations queue here and run only
// when run_once or send_before_close runs the context.
struct TcpIocpClient::Port {
  asio::io_context ctx;
  asio::ip::tcp::socket socket{ctx};
};

TcpIocpClient::TcpIocpClient(uint32_t sendSize, uint32_t recvSize) : TcpClient(sendSize, recvSize) {}

TcpIocpClient::~TcpIocpClient() { TcpIocpClient::close(); }

// The port is built outside the lock and published under sendMutex_, so on_queued and wake on
// other threads see either no port or a complete one; on failure port_ is left as it was.
bool TcpIocpClient::register_with_port(Client& client) {
  auto port = std::make_unique<Port>();
  asio::error_code ec;
  const auto protocol = family() == AF_INET6 ? asio::ip::tcp::v6() : asio::ip::tcp::v4();
  port->socket.assign(protocol, client.sockfd(), ec);
  if (ec) {
    log::Error("IOCP reg sockfd+ptr failed, CreateIoCompletionPort");
    return false;
  }
  std::lock_guard lock(sendMutex_);
  port_ = std::move(port);
  return true;
}

// Everything happens under sendMutex_ so no other thread can post to a port that is being torn
// down; the descriptor is set to -1 because the socket has already closed it.
void TcpIocpClient::close() {
  std::lock_guard lock(sendMutex_);
  if (port_) {
    // The socket owns the descriptor now; closing it also drops any
    // outstanding operation, whose handler is then destroyed with the port
    // without running.
    asio::error_code ec;
    port_->socket.close(ec);
    if (ec && client_) log::Error("destory sockfd<%d>", client_->sockfd());
    port_.reset();
    if (client_) client_->set_sockfd(-1);
  }
  destroy_client_locked();
}

void TcpIocpClient::on_queued() {
  // Another thread may have queued bytes while the owner waits: wake the
  // wait so the send goes out now rather than on the next pass.
  if (port_ && client_ && !client_->send_posted) {
    Client* c = client_.get();
    // The write is started from inside the context by the thread running run_once; setting
    // lastResult_ to 1 keeps the loop's check after this handler from acting on a value left by an
    // earlier handler.
    asio::post(port_->ctx, [this, c] {
      std::lock_guard lock(sendMutex_);
      post_send_locked(*c);
      lastResult_ = 1;
    });
  }
}

// An empty handler is enough: run_one_for returns as soon as any handler runs, which ends the
// owner's wait early.
void TcpIocpClient::wake() {
  std::lock_guard lock(sendMutex_);
  if (port_) asio::post(port_->ctx, [] {});
}

// Caller holds sendMutex_. send_posted is set here and cleared only in on_sent, which posts the
// next write itself. The write uses the send buffer in place, and async_write_some may write fewer
// than send_length() bytes; consume_sent later drops just those.
void TcpIocpClient::post_send_locked(Client& c) {
  if (c.send_length() == 0 || c.send_posted || c.state() == kStateClosed || c.sockfd() == -1) return;
  c.send_posted = true;
  port_->socket.async_write_some(
      asio::buffer(c.send_data(), c.send_length()),
      [this, &c](const asio::error_code& ec, size_t n) { lastResult_ = on_sent(c, ec ? ec.value() : 0, n); });
}

// With no free room no read is posted; run_once notices this after dispatching and closes.
// recv_posted is cleared in on_received, on success only.
void TcpIocpClient::post_receive(Client& c) {
  if (c.recv_posted || c.state() == kStateClosed || c.sockfd() == -1 || c.recv_free() == 0) return;
  c.recv_posted = true;
  port_->socket.async_read_some(asio::buffer(c.recv_tail(), c.recv_free()),
                                [this, &c](const asio::error_code& ec, size_t n) {
                                  // End of stream arrives with error 0 and eof set, so on_received
                                  // treats it as a close rather than logging an error.
                                  const bool eof = ec == asio::error::eof;
                                  lastResult_ = on_received(c, ec && !eof ? ec.value() : 0, n, eof);
                                });
}

// Errors, end of stream and zero-byte reads all return -1, so run_once closes; otherwise the n
// bytes just read are committed to the buffer and 1 is returned.
int TcpIocpClient::on_received(Client& c, int error, size_t n, bool eof) {
  if (error != 0) {
    if (error == ECONNABORTED || error == ECONNRESET)
      log::Warning("WSARecv failed with error %d", error);
    else
      log::Error("WSARecv failed with error %d", error);
  }
  if (error != 0 || eof || n == 0) {
    log::Info("TcpIocpClient.DoIocpNetEvents rmClient sockfd=%d, IO_TYPE::RECV bytesTrans=%d", c.sockfd(),
              static_cast<int>(n));
    return -1;
  }
  if (!c.recv_posted) log::Error("recv4iocp _isPostRecv is false");
  c.recv_posted = false;
  const uint32_t last = c.recv_capacity() - c.recv_length();
  if (!c.commit_received(static_cast<uint32_t>(n)))
    log::Info("read4iocp:sockfd<%d> nSize<%u> nLast<%u> nRecv<%d>", c.sockfd(), c.recv_capacity(), last,
              static_cast<int>(n));
  return 1;
}

// Errors and zero-byte writes end the connection; on success the flag and buffer change under
// sendMutex_ because append on other threads changes the same buffer.
int TcpIocpClient::on_sent(Client& c, int error, size_t n) {
  if (error != 0) {
    if (error != ECONNRESET) log::Error("WSASend failed with error %d", error);
    log::Info("TcpIocpClient.DoIocpNetEvents rmClient sockfd=%d, IO_TYPE::SEND bytesTrans=%d", c.sockfd(),
              static_cast<int>(n));
    return -1;
  }
  if (n == 0) {
    log::Info("TcpIocpClient.DoIocpNetEvents rmClient sockfd=%d, IO_TYPE::SEND bytesTrans=%d", c.sockfd(), 0);
    return -1;
  }
  std::lock_guard lock(sendMutex_);
  if (!c.send_posted) log::Error("send2iocp _isPostSend is false");
  c.send_posted = false;
  if (!c.consume_sent(static_cast<uint32_t>(n))) {
    log::Info("write2iocp:sockfd<%d> nSize<%u> nLast<%u> nSend<%d>", c.sockfd(), c.send_capacity(),
              c.send_length(), static_cast<int>(n));
  }
  // Keep draining while bytes wait: still one send outstanding at a time.
  post_send_locked(c);
  return 1;
}

bool TcpIocpClient::send_before_close(Client& c, std::string_view last, std::chrono::milliseconds timeout) {
  // One deadline bounds both the wait below and the direct writes: with 200 ms, a send finishing
  // after 150 ms leaves 50 ms for poll.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Let a send in flight finish first, so the bytes keep their order.
  while (c.send_posted && port_ && std::chrono::steady_clock::now() < deadline) {
    // A stopped context returns at once, so it is restarted; each pass waits at most 20 ms so the
    // deadline is rechecked.
    if (port_->ctx.stopped()) port_->ctx.restart();
    port_->ctx.run_one_for(std::chrono::milliseconds(20));
  }
  std::lock_guard lock(sendMutex_);
  // A send still in flight means the queued bytes might go out ahead of it, so nothing is written.
  if (c.send_posted || c.sockfd() == -1) return false;
  // Queued bytes are copied and written directly with send(); the send buffer itself is not
  // consumed.
  std::string out(reinterpret_cast<const char*>(c.send_data()), c.send_length());
  out.append(last);
  size_t at = 0;
  while (at < out.size()) {
    // MSG_NOSIGNAL turns a write to a peer that has gone into an error return instead of SIGPIPE.
    const ssize_t n = ::send(c.sockfd(), out.data() + at, out.size() - at, MSG_NOSIGNAL);
    if (n > 0) {
      at += static_cast<size_t>(n);
      continue;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // A full socket buffer is waited out with poll for the time left, then send is retried.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && left.count() > 0) {
      pollfd p{c.sockfd(), POLLOUT, 0};
      ::poll(&p, 1, static_cast<int>(left.count()));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // Any other result, including running out of time, stops with a partial write and returns
    // false.
    break;
  }
  return at == out.size();
}

bool TcpIocpClient::run_once(int timeoutMs) {
  Client* c = client_.get();
  // False tells the owner the link is down.
  if (c == nullptr || !connected_ || !port_) return false;
  {
    std::lock_guard lock(sendMutex_);
    // Posted under the lock because append on other threads changes send_length meanwhile.
    post_send_locked(*c);
  }
  post_receive(*c);

  // Sleep until something completes (or the timeout passes), then run
  // whatever else is ready without waiting again.
  if (port_->ctx.stopped()) port_->ctx.restart();
  // Reset before waiting, so a value left by an earlier pass is not read as this pass's result.
  lastResult_ = 1;
  // The first completion is awaited for up to timeoutMs, then poll_one runs what else is ready
  // without blocking; a failed completion closes before any message is dispatched.
  for (size_t ran = port_->ctx.run_one_for(std::chrono::milliseconds(timeoutMs)); ran > 0;
       ran = port_->ctx.poll_one()) {
    if (lastResult_ < 0) {
      close();
      return false;
    }
  }

  // on_message sees each message at the front of the buffer before it is popped; a message that
  // marks the client closed gets on_peer_closed before close().
  while (c->has_message()) {
    on_message(*c);
    if (c->state() == kStateClosed) {
      on_peer_closed(*c);
      close();
      return true;
    }
    c->pop_message();
  }
  // The framing itself may have given up on the stream (oversized frame,
  // malformed answer); without closing, the link would wait for ever.
  if (c->state() == kStateClosed) {
    close();
    return true;
  }
  // A full buffer without a complete message cannot progress, because post_receive posts no read
  // without free room.
  if (c->recv_free() == 0) {
    log::Error("TcpIocpClient: receive buffer full without a complete message, sockfd<%d>", c->sockfd());
    close();
    return false;
  }
  return true;
}

}  // namespace io::src
