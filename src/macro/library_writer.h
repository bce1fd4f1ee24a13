#pragma once
// Writes the macro library file, either at once or on a thread of its own,
// so that an edit of one macro does not keep the window waiting while tens
// of megabytes reach the disk.
//
// There is one writer per file in the process, shared by every library
// object on that file: all their writes keep the order they were made in, a
// text not yet begun is replaced by a newer one (the last state is always
// the one written), and a reader flushes before reading. Each write is the
// usual atomic temporary file and rename.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pelmora::macro {

// The file's text in pieces; unchanged pieces are shared with the library's
// cache instead of copied.
using TextPieces = std::vector<std::shared_ptr<const std::string>>;

class LibraryWriter {
 public:
  // Runs on the writer thread after a background write failed (errno was
  // logged). The file still holds what was last written.
  using FailureFn = std::function<void()>;

  static std::shared_ptr<LibraryWriter> For(const std::string& path);

  explicit LibraryWriter(std::string path);
  ~LibraryWriter();  // writes what is pending
  LibraryWriter(const LibraryWriter&) = delete;
  LibraryWriter& operator=(const LibraryWriter&) = delete;

  // Writes after every earlier write, on the calling thread. False (errno
  // set) when it failed.
  bool WriteNow(const TextPieces& text);
  // Hands the text to the writer thread; `failed` is called there if the
  // write fails.
  void WriteLater(TextPieces text, FailureFn failed);
  // Waits until every write handed over is done.
  void Flush();

 private:
  void Loop();
  bool Write(const TextPieces& text);

  const std::string path_;
  std::mutex fileMutex_;  // one write of the file at a time, in order
  std::string buffer_;    // reused: a fresh one of the library's size would be paged in at every write
  std::mutex mutex_;
  std::condition_variable cv_;
  bool pending_ = false;
  bool writing_ = false;
  bool stop_ = false;
  TextPieces next_;
  FailureFn nextFailed_;
  std::thread thread_;  // started by the first WriteLater
};

}  // namespace pelmora::macro
