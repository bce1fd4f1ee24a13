// The TCP transport against plain loopback listeners: buffers and counters,
// connecting, message dispatch and a lost connection.

#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "log_capture.h"
#include "net/client.h"
#include "net/tcp_iocp_client.h"

using namespace io::src;

namespace {

// A listening socket on a loopback port of the given family.
class Listener {
 public:
  // Binding to port 0 lets the kernel pick a free loopback port, which getsockname reads back. For
  // other families nothing is bound and port_ stays 0.
  explicit Listener(int family = AF_INET, int backlog = 4) {
    fd_ = ::socket(family, SOCK_STREAM, 0);
    if (family == AF_INET) {
      sockaddr_in sa{};
      sa.sin_family = AF_INET;
      sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
      socklen_t len = sizeof sa;
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
      port_ = ntohs(sa.sin_port);
    }
    ::listen(fd_, backlog);
  }
  ~Listener() {
    if (peer_ >= 0) ::close(peer_);
    ::close(fd_);
  }
  // Keeps the accepted socket as the peer, which ClosePeer or the destructor closes.
  int Accept() { return peer_ = ::accept(fd_, nullptr, nullptr); }
  void Send(const std::string& bytes) {
    ASSERT_EQ(::send(peer_, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
  }
  // Closing the peer makes the client's next receive return zero bytes.
  void ClosePeer() {
    ::close(peer_);
    peer_ = -1;
  }
  std::string port() const { return std::to_string(port_); }

 private:
  int fd_ = -1;
  int peer_ = -1;
  int port_ = 0;
};

// Default framing: records every message handed over.
class RecordingClient : public TcpIocpClient {
 public:
  RecordingClient() : TcpIocpClient(4096, 4096) {}
  void on_message(Client& c) override {
    // Each frame starts with a 4-byte header whose first two bytes are the little-endian total
    // length, header included. The body is the len - 4 bytes after it.
    const uint32_t len = c.recv_data()[0] | (uint32_t(c.recv_data()[1]) << 8);
    messages.emplace_back(reinterpret_cast<const char*>(c.recv_data()) + 4, len - 4);
  }
  std::vector<std::string> messages;
};

// Builds a frame. For "one" the length is 7, giving the bytes 07 00 00 00 followed by the body.
std::string Message(const std::string& body) {
  const uint32_t len = static_cast<uint32_t>(body.size() + 4);
  return std::string{char(len & 0xFF), char(len >> 8), 0, 0} + body;
}

// Polls in 10 ms steps for at most 5 s. When run_once reports that the connection ended, the
// result is one last check of the condition.
bool RunUntil(TcpIocpClient& client, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    if (!client.run_once(10)) return done();
    if (done()) return true;
  }
  return false;
}

}  // namespace

TEST(ClientBuffers, AppendFitsExactlyThenRefusesAndCounts) {
  // A 16-byte send buffer: 10 + 6 bytes fill it exactly, and one more byte is refused whole and
  // counted once.
  Client c(-1, 64, 16);
  const std::string ten(10, 'a');
  EXPECT_EQ(c.append(ten.data(), 10), 10);
  EXPECT_EQ(c.append(ten.data(), 6), 6);  // exactly the free space
  EXPECT_EQ(c.full_count(), 0);
  EXPECT_EQ(c.append(ten.data(), 1), -1);  // one byte more
  EXPECT_EQ(c.full_count(), 1);
  EXPECT_EQ(c.send_length(), 16u);
  // Consuming 10 sent bytes leaves the last 6 at the front of the buffer.
  EXPECT_TRUE(c.consume_sent(10));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(c.send_data()), c.send_length()), std::string(6, 'a'));
}

TEST(ClientBuffers, ReachingTheFullMarkIsCounted) {
  Client c(-1, 64, 200000);
  // Staying one byte under kFullMark is not counted. The byte that reaches the mark is still
  // accepted, and it is counted.
  std::string chunk(kFullMark - 1, 'x');
  EXPECT_EQ(c.append(chunk.data(), static_cast<uint32_t>(chunk.size())), int(chunk.size()));
  EXPECT_EQ(c.full_count(), 0);
  EXPECT_EQ(c.append("y", 1), 1);
  EXPECT_EQ(c.full_count(), 1);
}

TEST(ClientIds, EveryClientTakesTheNextId) {
  Client a(-1, 8, 8), b(-1, 8, 8);
  // Ids follow construction order, so two clients built in a row differ by one.
  EXPECT_EQ(b.id(), a.id() + 1);
}

TEST(TcpTransport, SeveralMessagesInOneReceiveAreDispatchedInOrder) {
  Listener server;
  RecordingClient client;
  ASSERT_EQ(client.connect("127.0.0.1", server.port().c_str()), 0);
  ASSERT_GE(server.Accept(), 0);
  const std::string four = Message("four");
  // Three whole frames plus the first 6 bytes of the 8-byte fourth, its header and "fo". The
  // partial frame must wait for the rest before it is dispatched.
  server.Send(Message("one") + Message("two") + Message("three") + four.substr(0, 6));
  ASSERT_TRUE(RunUntil(client, [&] { return client.messages.size() == 3; }));
  EXPECT_EQ(client.messages, (std::vector<std::string>{"one", "two", "three"}));
  server.Send(four.substr(6));  // the rest of the fourth
  ASSERT_TRUE(RunUntil(client, [&] { return client.messages.size() == 4; }));
  EXPECT_EQ(client.messages.back(), "four");
}

TEST(TcpTransport, ConnectedClientIsNotReconnectedAndSendsGoOut) {
  Listener server;
  RecordingClient client;
  ASSERT_EQ(client.connect("127.0.0.1", server.port().c_str()), 0);
  const int peer = server.Accept();
  ASSERT_GE(peer, 0);
  const uint32_t id = client.client()->id();
  // A second connect while connected returns 0 and keeps the same Client, as the unchanged id
  // shows.
  EXPECT_EQ(client.connect("127.0.0.1", server.port().c_str()), 0);
  EXPECT_EQ(client.client()->id(), id);
  ASSERT_EQ(client.append("hello", 5), 5);
  // One loop step flushes the appended bytes. buf is zeroed, so the 5 received bytes read as a C
  // string.
  client.run_once(10);
  char buf[16] = {};
  ASSERT_EQ(::recv(peer, buf, sizeof buf, 0), 5);
  EXPECT_STREQ(buf, "hello");
  EXPECT_EQ(client.client()->send_length(), 0u);
}

TEST(TcpTransport, ZeroByteReceiveEndsTheConnection) {
  pelmora::testing::LogCapture log;
  Listener server;
  RecordingClient client;
  ASSERT_EQ(client.connect("127.0.0.1", server.port().c_str()), 0);
  ASSERT_GE(server.Accept(), 0);
  server.ClosePeer();
  bool healthy = true;
  // run_once turns false once the zero-byte receive is seen. 100 steps of 10 ms bound the wait.
  for (int i = 0; i < 100 && healthy; ++i) healthy = client.run_once(10);
  EXPECT_FALSE(healthy);
  EXPECT_FALSE(client.connected());
  EXPECT_TRUE(log.Contains("rmClient sockfd="));
}

TEST(TcpTransport, ConnectFailuresAreLoggedWithTheirAddress) {
  pelmora::testing::LogCapture log;
  RecordingClient client;
  EXPECT_EQ(client.connect(nullptr, "1"), -1);
  EXPECT_EQ(client.connect("127.0.0.1", nullptr), -1);
  // An empty port means 80 (nothing listens there on a test machine; if
  // something does, the connect simply succeeds).
  if (client.connect("127.0.0.1", "") != 0) {
    EXPECT_TRUE(log.Contains("connect <127.0.0.1:80> failed..."));
  }
  // The listener is destroyed when the lambda returns, so its port has nothing listening and the
  // connect below is refused.
  const int port = [] {
    Listener l;
    return std::stoi(l.port());
  }();
  EXPECT_EQ(client.connect("127.0.0.1", std::to_string(port).c_str()), -1);
  EXPECT_FALSE(client.connected());
  EXPECT_TRUE(log.Contains("hostname2ip(hostname is null ptr)."));
  EXPECT_TRUE(log.Contains("hostname2ip(port is null ptr)."));
  EXPECT_TRUE(log.Contains("connect <127.0.0.1:" + std::to_string(port) + "> failed..."));
  EXPECT_TRUE(log.Contains("errno=111"));
  // The .invalid top-level domain never resolves, so getaddrinfo fails and the failure is logged
  // with the host name.
  EXPECT_NE(client.connect("no-such-host.invalid", "1"), 0);
  EXPECT_TRUE(log.Contains("no-such-host.invalid getaddrinfo"));
}

// A listener whose queue is full drops further connection requests, as a
// host behind a dropping firewall does: connect gives up after its timeout.
TEST(TcpTransport, ConnectToAPeerThatNeverAnswersGivesUp) {
  pelmora::testing::LogCapture log;
  // A backlog of 0 plus the filler connection below fills the listener's queue.
  Listener server(AF_INET, 0);
  const int filler = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sa.sin_port = htons(static_cast<uint16_t>(std::stoi(server.port())));
  ASSERT_EQ(::connect(filler, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);  // the queue is full now

  RecordingClient client;
  // connect runs on another thread with a 200 ms timeout, so a hang fails the wait below instead
  // of blocking the test.
  client.set_connect_timeout(200);
  auto result =
      std::async(std::launch::async, [&] { return client.connect("127.0.0.1", server.port().c_str()); });
  // Only a guard against hanging the suite: the kernel alone retries for
  // about two minutes.
  ASSERT_EQ(result.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(result.get(), -1);
  EXPECT_FALSE(client.connected());
  EXPECT_TRUE(log.Contains("errno=110"));  // ETIMEDOUT
  ::close(filler);
}

TEST(TcpTransport, ResolvedAddressesAreTriedInOrder) {
  // "localhost" resolving to ::1 before 127.0.0.1 with only the IPv4 port
  // open: the first attempt is refused, the second connects.
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_ALL;
  addrinfo* list = nullptr;
  ASSERT_EQ(::getaddrinfo("localhost", nullptr, &hints, &list), 0);
  const bool v6First = list->ai_family == AF_INET6 && list->ai_next && list->ai_next->ai_family == AF_INET;
  ::freeaddrinfo(list);
  if (!v6First) GTEST_SKIP() << "localhost does not resolve to ::1 then 127.0.0.1 here";
  pelmora::testing::LogCapture log;
  Listener server;
  RecordingClient client;
  // The server listens on IPv4 only, so the connection that succeeds uses the second address, and
  // the refusal at ::1 is logged.
  ASSERT_EQ(client.connect("localhost", server.port().c_str()), 0);
  EXPECT_EQ(client.family(), AF_INET);
  EXPECT_TRUE(log.Contains("connect <::1:" + server.port() + "> failed..."));
}
