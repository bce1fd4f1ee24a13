/*
 * Finds helper programs under libexec/pelmora beside the executable's prefix and launches them.
 * LaunchInstalled runs three steps in order. TrustedProgram resolves the file and requires it, and
 * each folder up to /, to be writable only by root. IsRunningForUser scans /proc for a process of
 * the same user with that executable. SpawnProgram starts it in a new session. Each step's failure
 * maps to one LaunchResult.
 */
#include "app/updater.h"

#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

#include "log/log.h"

// Passed to posix_spawn so the child inherits this process's environment.
extern char** environ;

namespace pelmora::app {
namespace {

// Root-owned and writable by root alone.
bool RootOnly(const struct stat& st) { return st.st_uid == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0; }
// A folder whose entries others cannot replace: root's alone, or root's
// with the sticky bit (like /tmp).
bool RootOnlyDir(const struct stat& st) { return RootOnly(st) || (st.st_uid == 0 && (st.st_mode & S_ISVTX)); }

}  // namespace

std::string ProgramLibexecDir() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  // Example: /usr/bin/pelmora gives /usr/libexec/pelmora. Returns an empty string when
  // /proc/self/exe cannot be read.
  return (exe.parent_path().parent_path() / "libexec" / "pelmora").string();
}

std::string TrustedProgram(const std::string& dir, const std::string& name, std::string& why) {
  if (dir.empty()) {
    why = "no program folder";
    return {};
  }
  char real[PATH_MAX];
  const std::string path = dir + "/" + name;
  // realpath resolves symlinks, so the checks below apply to the real file. A missing file counts
  // as not installed.
  if (!::realpath(path.c_str(), real)) {
    why = path + " is not installed";
    return {};
  }
  struct stat st {};
  // Needs a regular file with the owner's execute bit set.
  if (::stat(real, &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & S_IXUSR) == 0) {
    why = std::string(real) + " is not an executable file";
    return {};
  }
  if (!RootOnly(st)) {
    why = std::string(real) + " is not owned and writable by root alone";
    return {};
  }
  // Every folder above it must be as safe, or the file could be swapped.
  for (auto p = std::filesystem::path(real).parent_path();; p = p.parent_path()) {
    struct stat ds {};
    if (::stat(p.c_str(), &ds) != 0 || !RootOnlyDir(ds)) {
      why = p.string() + " is writable by others than root";
      return {};
    }
    if (p == p.root_path()) break;
  }
  return real;
}

bool IsRunningForUser(const std::string& path) {
  DIR* proc = ::opendir("/proc");
  if (!proc) return false;
  bool found = false;
  const uid_t me = ::getuid();
  while (dirent* e = ::readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    // Only entries named entirely by digits are processes.
    if (pid <= 0 || *end) continue;
    const std::string base = std::string("/proc/") + e->d_name;
    struct stat st {};
    // Only processes owned by this real user are considered.
    if (::stat(base.c_str(), &st) != 0 || st.st_uid != me) continue;
    // Reap our own finished updaters so they do not count as running.
    if (::waitpid(static_cast<pid_t>(pid), nullptr, WNOHANG) == pid) continue;
    char exe[PATH_MAX];
    // readlink adds no terminator; the buffer size minus one leaves room for it.
    const ssize_t n = ::readlink((base + "/exe").c_str(), exe, sizeof exe - 1);
    if (n <= 0) continue;
    exe[n] = '\0';
    if (path == exe) {
      found = true;
      break;
    }
  }
  ::closedir(proc);
  return found;
}

bool SpawnProgram(const std::string& path, std::string& why) {
  pid_t pid = -1;
  char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A session of its own: it keeps running when Pelmora ends.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  const int rc = ::posix_spawn(&pid, path.c_str(), nullptr, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    // posix_spawn returns the error number itself and does not set errno.
    why = std::strerror(rc);
    return false;
  }
  log::Info("started %s (pid %d)", path.c_str(), static_cast<int>(pid));
  return true;
}

LaunchResult LaunchInstalled(const std::string& dir, const std::string& name) {
  std::string why;
  // Not installed or failing the checks both count as NotInstalled; the reason is logged only.
  const std::string path = TrustedProgram(dir, name, why);
  if (path.empty()) {
    log::Info("%s: %s", name.c_str(), why.c_str());
    return LaunchResult::NotInstalled;
  }
  if (IsRunningForUser(path)) {
    log::Info("%s already runs", path.c_str());
    return LaunchResult::AlreadyRunning;
  }
  if (!SpawnProgram(path, why)) {
    log::Error("cannot start %s: %s", path.c_str(), why.c_str());
    return LaunchResult::Failed;
  }
  return LaunchResult::Started;
}

}  // namespace pelmora::app
