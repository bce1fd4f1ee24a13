#include "platform/lock_session.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

#include "log/log.h"

extern char** environ;

namespace pelmora::platform {

bool LockSession() {
  char arg0[] = "loginctl";
  char arg1[] = "lock-session";
  char* argv[] = {arg0, arg1, nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "loginctl", nullptr, nullptr, argv, environ);
  if (rc != 0) {
    log::SystemError(rc, "lock session: cannot start loginctl");
    return false;
  }
  // loginctl only asks logind and returns at once; wait so it is reaped.
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    log::Warning("lock session: loginctl lock-session failed");
    return false;
  }
  return true;
}

}  // namespace pelmora::platform
