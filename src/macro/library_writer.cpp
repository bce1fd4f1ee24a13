/*
 * Keeps one writer per path and writes the library either on the caller's thread or on a lazily
 * started thread. WriteLater leaves the latest text in a single slot. Loop takes it and writes
 * outside the lock, and Flush waits until the slot is empty and no write is running.
 */
#include "macro/library_writer.h"

#include <pthread.h>

#include <cerrno>
#include <map>

#include "log/log.h"
#include "platform/atomic_file.h"

namespace pelmora::macro {

std::shared_ptr<LibraryWriter> LibraryWriter::For(const std::string& path) {
  static std::mutex mutex;
  static std::map<std::string, std::weak_ptr<LibraryWriter>> writers;
  std::lock_guard lock(mutex);
  // The map holds weak pointers, so a writer lives only while some owner holds it; a dead slot is
  // refilled with a new writer.
  std::weak_ptr<LibraryWriter>& slot = writers[path];
  std::shared_ptr<LibraryWriter> writer = slot.lock();
  if (!writer) {
    writer = std::make_shared<LibraryWriter>(path);
    slot = writer;
  }
  return writer;
}

LibraryWriter::LibraryWriter(std::string path) : path_(std::move(path)) {}

LibraryWriter::~LibraryWriter() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool LibraryWriter::Write(const TextPieces& text) {
  // fileMutex_ keeps WriteNow and a background write from using the file or buffer_ at once. Null
  // pieces are skipped.
  std::lock_guard lock(fileMutex_);
  buffer_.clear();
  for (const auto& piece : text)
    if (piece) buffer_ += *piece;
  if (!platform::WriteFileAtomic(path_, buffer_)) {
    log::SystemError(errno, "cannot write the macro library " + path_);
    return false;
  }
  return true;
}

bool LibraryWriter::WriteNow(const TextPieces& text) {
  // Flushing first makes any text given to WriteLater land before this one, so an older state
  // cannot overwrite it.
  Flush();
  return Write(text);
}

void LibraryWriter::WriteLater(TextPieces text, FailureFn failed) {
  {
    std::lock_guard lock(mutex_);
    // A text the thread has not yet taken is replaced, not queued.
    next_ = std::move(text);
    nextFailed_ = std::move(failed);
    pending_ = true;
    if (!thread_.joinable()) thread_ = std::thread([this] { Loop(); });
  }
  cv_.notify_all();
}

void LibraryWriter::Flush() {
  std::unique_lock lock(mutex_);
  cv_.wait(lock, [this] { return !pending_ && !writing_; });
}

void LibraryWriter::Loop() {
  pthread_setname_np(pthread_self(), "MacroLibWrite");
  std::unique_lock lock(mutex_);
  for (;;) {
    cv_.wait(lock, [this] { return pending_ || stop_; });
    // The destructor sets stop_, but a pending text is still written before the thread returns.
    if (!pending_) return;  // stopping with nothing left to write
    TextPieces text = std::move(next_);
    FailureFn failed = std::move(nextFailed_);
    next_.clear();
    pending_ = false;
    writing_ = true;
    // The lock is released during the write so WriteLater can hand over a newer text meanwhile;
    // writing_ keeps Flush waiting until the write ends.
    lock.unlock();
    const bool ok = Write(text);
    text.clear();
    if (!ok && failed) failed();
    lock.lock();
    writing_ = false;
    cv_.notify_all();
  }
}

}  // namespace pelmora::macro
