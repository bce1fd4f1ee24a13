#include "app/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <cerrno>
#include <cstdlib>

#include "log/log.h"

namespace pelmora::app {
namespace {
constexpr char kShowRequest[] = "show\n";
constexpr char kShowAnswer[] = "ok\n";
}  // namespace

SingleInstance::SingleInstance(std::string dir) : dir_(std::move(dir)) {}

SingleInstance::~SingleInstance() {
  if (server_) server_->close();
  if (lockFd_ >= 0) ::close(lockFd_);
}

std::string SingleInstance::RuntimeDir() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime == '/') return runtime;
  // Without a session folder: one of our own, private to the user.
  std::string dir = "/tmp/pelmora-" + std::to_string(::getuid());
  ::mkdir(dir.c_str(), 0700);
  return dir;
}

bool SingleInstance::Acquire() {
  lockFd_ = ::open(LockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lockFd_ < 0) {
    // Without a lock file we cannot tell; run rather than refuse to start.
    log::SystemError(errno, "single instance: cannot open " + LockPath());
    return true;
  }
  if (::flock(lockFd_, LOCK_EX | LOCK_NB) == 0) return true;
  ::close(lockFd_);
  lockFd_ = -1;
  return false;
}

bool SingleInstance::Listen(std::function<void()> onShow) {
  onShow_ = std::move(onShow);
  // We hold the lock, so a socket file left there belongs to a process that is gone.
  QLocalServer::removeServer(QString::fromStdString(SocketPath()));
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(QString::fromStdString(SocketPath()))) {
    log::Error("single instance: cannot listen on %s: %s", SocketPath().c_str(),
               server_->errorString().toStdString().c_str());
    return false;
  }
  QObject::connect(server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* peer = server_->nextPendingConnection()) {
      QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
      QObject::connect(peer, &QLocalSocket::readyRead, peer, [this, peer] {
        while (peer->canReadLine()) {
          QByteArray line = peer->readLine();
          if (line == kShowRequest) {
            if (onShow_) onShow_();
            peer->write(kShowAnswer);
            peer->flush();
          } else {
            log::Warning("single instance: unknown request ignored");
          }
        }
        // A peer that never ends its line gets nothing from us.
        if (peer->bytesAvailable() > 64) peer->abort();
      });
    }
  });
  return true;
}

bool SingleInstance::AskFirstToShow(int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  // The first process may still be starting: retry until it listens.
  while (clock.elapsed() < timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(SocketPath()));
    if (socket.waitForConnected(500)) {
      socket.write(kShowRequest);
      socket.waitForBytesWritten(500);
      while (clock.elapsed() < timeoutMs && !socket.canReadLine())
        if (!socket.waitForReadyRead(static_cast<int>(timeoutMs - clock.elapsed()))) break;
      return socket.canReadLine() && socket.readLine() == kShowAnswer;
    }
    QThread::msleep(50);
  }
  return false;
}

}  // namespace pelmora::app
