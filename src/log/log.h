#pragma once
// The process-wide asynchronous log. Any thread formats its line and queues
// it; one writer thread appends the lines to the file in queue order, so a
// caller never waits for the disk. Every line is also copied to standard
// output (level word and message, no time stamp).

#include <condition_variable>
#include <cstdarg>
#include <ctime>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace pelmora::log {

inline constexpr const char* kInfo = "Info ";
inline constexpr const char* kError = "Error ";
inline constexpr const char* kWarning = "Warring ";
inline constexpr const char* kPError = "PError ";

// Rotation threshold: a file past this size is reopened (and so truncated).
inline constexpr long kMaxFileSize = 2 * 1024 * 1024;

class Log {
 public:
  static Log& Instance();

  // (Re)opens the log file "<path>.txt", or "<path>[y-m-d_h-m-s].txt" when
  // timeStamped. The file is truncated.
  void setLogPath(const std::string& path, bool timeStamped);

  void Write(const char* level, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
  void WriteV(const char* level, const char* fmt, va_list args);
  // Two records: the context text, then "errno=%d,errmsg=%s" with the
  // system's text for the code.
  void SystemError(int code, const std::string& context);

  // Blocks until every line queued before the call has been written.
  void Flush();
  // The standard-output copy; command-line tools turn it off to keep their
  // own output clean.
  void SetConsoleCopy(bool on);
  // Name of the open file, empty when none is open.
  std::string FileName();

  ~Log();
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;

 private:
  Log();
  using Task = std::function<void()>;
  void Enqueue(Task task);
  void WriterLoop();
  // Writer-side operations.
  void Open(const std::string& path, bool timeStamped, bool onWriter);
  void WriteLine(const char* level, const std::string& message);
  void WriteLocked(const char* level, const std::string& message);
  void WriteSystemError(int code, const std::string& context);

  std::mutex queueMutex_;
  std::condition_variable queueCv_;
  std::condition_variable drainedCv_;
  std::deque<Task> pending_;
  unsigned long long queued_ = 0;   // tasks ever queued
  unsigned long long written_ = 0;  // tasks ever run
  bool running_ = true;

  std::mutex fileMutex_;  // guards the fields below (writer and setLogPath)
  std::FILE* logFile_ = nullptr;
  std::string path_;
  std::string fileName_;
  bool timeStamped_ = false;
  bool consoleCopy_ = true;

  std::thread writer_;
};

// Convenience forms used all over the program.
void Info(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void Error(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void Warning(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void SystemError(int code, const std::string& context);

// "[y-m-d h:m:s]" in local time without leading zeros.
std::string TimeStamp(const std::tm& t);

}  // namespace pelmora::log
