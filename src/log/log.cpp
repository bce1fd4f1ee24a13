/*
 * Runs the process-wide asynchronous log. Callers format their text at once and queue a closure;
 * the writer thread takes each batch of closures and runs them in queue order under fileMutex_.
 * Two counters, tasks queued and tasks run, let Flush wait for everything queued before the call.
 * WriteLine rotates: once the file is past kMaxFileSize, it reopens the same path before writing.
 * The destructor lets the writer finish the queue and only then closes the file.
 */
#include "log/log.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <vector>

namespace pelmora::log {
namespace {

std::tm LocalNow() {
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  return t;
}

// A va_list can be walked only once, so the length is measured on a copy. The second call then
// writes into a string sized for it. An empty result or a format error gives an empty string.
std::string FormatV(const char* fmt, va_list args) {
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n), '\0');
  // The + 1 lets vsnprintf put its terminator in the slot that std::string keeps past its last
  // character.
  std::vsnprintf(out.data(), out.size() + 1, fmt, args);
  return out;
}

}  // namespace

std::string TimeStamp(const std::tm& t) {
  char buf[64];
  // tm_year counts from 1900 and tm_mon from 0, hence the offsets.
  std::snprintf(buf, sizeof buf, "[%d-%d-%d %d:%d:%d]", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec);
  return buf;
}

Log& Log::Instance() {
  static Log instance;
  return instance;
}

// writer_ is declared last, so every other member is built before the thread starts running
// WriterLoop.
Log::Log() : writer_([this] { WriterLoop(); }) {
  pthread_setname_np(writer_.native_handle(), "Log");
}

Log::~Log() {
  {
    std::lock_guard lock(queueMutex_);
    // Set under the lock so the writer's wait cannot miss it. WriterLoop returns only once
    // pending_ is empty, so lines queued before destruction are still written.
    running_ = false;
  }
  queueCv_.notify_all();
  if (writer_.joinable()) writer_.join();
  std::lock_guard lock(fileMutex_);
  if (logFile_) std::fclose(logFile_);
  logFile_ = nullptr;
}

void Log::Enqueue(Task task) {
  {
    std::lock_guard lock(queueMutex_);
    pending_.push_back(std::move(task));
    ++queued_;
  }
  queueCv_.notify_one();
}

void Log::WriterLoop() {
  std::deque<Task> work;
  for (;;) {
    {
      std::unique_lock lock(queueMutex_);
      queueCv_.wait(lock, [this] { return !pending_.empty() || !running_; });
      if (pending_.empty() && !running_) return;
      // The whole batch is taken at once. Tasks then run without queueMutex_, so other threads,
      // and the tasks themselves, can queue meanwhile.
      work.swap(pending_);
    }
    size_t n = work.size();
    for (auto& task : work) task();
    work.clear();
    {
      std::lock_guard lock(queueMutex_);
      // Counted after the batch ran, so Flush wakes only when those lines are in the file.
      written_ += n;
    }
    drainedCv_.notify_all();
  }
}

void Log::Flush() {
  std::unique_lock lock(queueMutex_);
  // Example: queued_ is 10 and written_ is 7; Flush waits until a batch brings written_ to 10 or
  // more. Lines queued after the call do not extend the wait.
  unsigned long long target = queued_;
  drainedCv_.wait(lock, [&] { return written_ >= target; });
}

void Log::SetConsoleCopy(bool on) {
  std::lock_guard lock(fileMutex_);
  consoleCopy_ = on;
}

std::string Log::FileName() {
  std::lock_guard lock(fileMutex_);
  return logFile_ ? fileName_ : std::string();
}

void Log::setLogPath(const std::string& path, bool timeStamped) {
  std::lock_guard lock(fileMutex_);
  Open(path, timeStamped, false);
}

// Caller holds fileMutex_.
// On the writer (rotation) the reopen record is written at once, so it is the
// first line of the new file; elsewhere it is queued like any line.
void Log::Open(const std::string& path, bool timeStamped, bool onWriter) {
  if (logFile_) {
    // Only setLogPath reaches this with a file open; rotation closes the file first.
    Enqueue([this] { WriteLine(kInfo, "Log::setLogPath _logFile != nullptr"); });
    std::fclose(logFile_);
    logFile_ = nullptr;
  }
  path_ = path;
  timeStamped_ = timeStamped;
  char name[256] = {};
  if (timeStamped) {
    std::tm t = LocalNow();
    std::snprintf(name, sizeof name, "%s[%d-%d-%d_%d-%d-%d].txt", path.c_str(), t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  } else {
    std::snprintf(name, sizeof name, "%s.txt", path.c_str());
  }
  fileName_ = name;
  logFile_ = std::fopen(name, "w");
  std::string line = std::string("Log::setLogPath ") + (logFile_ ? "success" : "failed") + ",<" +
                     fileName_ + ",w>";
  // Rotation calls this from WriteLine, which already holds fileMutex_; calling WriteLine again
  // would lock it twice.
  if (onWriter)
    WriteLocked(kInfo, line);
  else
    Enqueue([this, line] { WriteLine(kInfo, line); });
}

void Log::WriteLine(const char* level, const std::string& message) {
  std::lock_guard lock(fileMutex_);
  // Mode "w" truncates, so without a time stamp rotation restarts the same file.
  if (logFile_ && std::ftell(logFile_) > kMaxFileSize) {
    // Closed first, so the reopen does not note an open file.
    std::fclose(logFile_);
    logFile_ = nullptr;
    Open(path_, timeStamped_, true);
  }
  WriteLocked(level, message);
}

void Log::WriteLocked(const char* level, const std::string& message) {
  {
    if (logFile_) {
      std::string stamp = TimeStamp(LocalNow());
      std::fprintf(logFile_, "%s%s%s\n", level, stamp.c_str(), message.c_str());
      std::fflush(logFile_);
    }
  }
  // The console copy is printed even when no file is open.
  if (consoleCopy_) std::printf("%s%s\n", level, message.c_str());
}

void Log::WriteSystemError(int code, const std::string& context) {
  WriteLine(kPError, context);
  char buf[256] = {};
  // strerror_r (GNU) returns the text, which may or may not live in buf.
  const char* text = code == 0 ? "" : strerror_r(code, buf, sizeof buf - 1);
  char detail[300];
  std::snprintf(detail, sizeof detail, "errno=%d,errmsg=%s", code, text);
  WriteLine(kPError, detail);
}

void Log::WriteV(const char* level, const char* fmt, va_list args) {
  std::string message = FormatV(fmt, args);
  Enqueue([this, level, message = std::move(message)] { WriteLine(level, message); });
}

void Log::Write(const char* level, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  WriteV(level, fmt, args);
  va_end(args);
}

void Log::SystemError(int code, const std::string& context) {
  Enqueue([this, code, context] { WriteSystemError(code, context); });
}

#define PELMORA_LOG_FORWARD(level)   \
  va_list args;                      \
  va_start(args, fmt);               \
  Log::Instance().WriteV(level, fmt, args); \
  va_end(args)

void Info(const char* fmt, ...) { PELMORA_LOG_FORWARD(kInfo); }
void Error(const char* fmt, ...) { PELMORA_LOG_FORWARD(kError); }
void Warning(const char* fmt, ...) { PELMORA_LOG_FORWARD(kWarning); }
#undef PELMORA_LOG_FORWARD

void SystemError(int code, const std::string& context) { Log::Instance().SystemError(code, context); }

}  // namespace pelmora::log
