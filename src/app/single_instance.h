#pragma once
// One Pelmora per session: the first process holds a lock in
// $XDG_RUNTIME_DIR and listens on a local socket beside it; a later start
// asks the first one to show its window and leaves.

#include <QObject>
#include <functional>
#include <memory>
#include <string>

class QLocalServer;

namespace pelmora::app {

class SingleInstance : public QObject {
 public:
  // dir: the folder of the lock and the socket ($XDG_RUNTIME_DIR, or a
  // private folder under /tmp when the session has none).
  explicit SingleInstance(std::string dir = RuntimeDir());
  ~SingleInstance() override;

  // True when this process is the first: it now holds the lock.
  bool Acquire();
  // First process: listen; onShow runs on this thread for every "show" request.
  bool Listen(std::function<void()> onShow);
  // Later process: asks the first to show itself; true when it answered.
  bool AskFirstToShow(int timeoutMs = 3000);

  static std::string RuntimeDir();
  std::string LockPath() const { return dir_ + "/pelmora.lock"; }
  std::string SocketPath() const { return dir_ + "/pelmora.sock"; }

 private:
  std::string dir_;
  int lockFd_ = -1;
  QLocalServer* server_ = nullptr;
  std::function<void()> onShow_;
};

}  // namespace pelmora::app
