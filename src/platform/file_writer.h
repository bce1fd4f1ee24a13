#pragma once
// Whole-file writes done on a thread of their own, in the order they were
// asked for, so that saving a large file never stalls the caller. Each write
// is atomic (WriteFileAtomic); a file that holds the text already, or that
// an edit leaves as it was, is not written again (each write costs a flush
// to the disk). An edit of a file (read, change, write) runs after the
// writes queued before it and is dropped when the last write of that file
// failed: it would build on content the caller never meant. Wait() returns
// once everything queued before it is done; the destructor finishes the
// queue, so nothing asked for is lost when the owner goes.

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace pelmora::platform {

class FileWriter {
 public:
  // Changes a file's text in place; false leaves the file as it is.
  using Edit = std::function<bool(std::string& text)>;

  FileWriter();
  ~FileWriter();
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  // lock, when given, is held while the job reads and writes the file: it
  // has a writer besides this queue.
  void Write(std::string path, std::string text, std::mutex* lock = nullptr);
  // The text is made on the writer thread by make (which must hold its own
  // copy of what it writes), so a large file costs the caller nothing.
  void Write(std::string path, std::function<std::string()> make);
  void Update(std::string path, Edit edit, std::mutex* lock = nullptr);
  // Ready once every job queued before it ran, whatever their outcome: a
  // reader of these files on another thread waits for it. The failures
  // stay for Wait to report.
  std::shared_future<void> Written();
  // Waits until every job queued so far ran. False when any job failed since
  // the last Wait (each failure is logged with its reason).
  bool Wait();

 private:
  struct Job {
    std::string path;
    std::string text;
    std::function<std::string()> make;  // set: makes text first
    Edit edit;                          // empty: a plain write of text
    std::mutex* lock = nullptr;
    std::shared_ptr<std::promise<void>> written;  // set: only tells that the jobs before it ran
  };
  void Run();
  bool RunJob(Job& job);

  std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::deque<Job> queue_;
  bool busy_ = false;
  bool stop_ = false;
  bool failed_ = false;
  std::map<std::string, bool> lastWriteFailed_;  // touched by the writer thread only
  std::thread thread_;
};

}  // namespace pelmora::platform
