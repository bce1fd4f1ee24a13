/*
 * Runs the FileWriter queue. Each public call appends a Job under mutex_ and wakes the single
 * writer thread, which pops jobs in order and runs each one without holding mutex_. The thread
 * records any failure in failed_ for Wait to report. busy_ marks the popped job still in progress,
 * and Written() queues a marker job whose promise is fulfilled when the thread reaches it.
 */
#include "platform/file_writer.h"

#include <pthread.h>

#include <cerrno>

#include "log/log.h"
#include "platform/atomic_file.h"

namespace pelmora::platform {

FileWriter::FileWriter() {
  thread_ = std::thread([this] {
    pthread_setname_np(pthread_self(), "FileWriter");
    Run();
  });
}

FileWriter::~FileWriter() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  // join returns only after Run has emptied the queue, because Run returns only when stop_ is set
  // and nothing is left.
  thread_.join();
}

void FileWriter::Write(std::string path, std::string text, std::mutex* fileLock) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(Job{std::move(path), std::move(text), {}, {}, fileLock});
  }
  wake_.notify_one();
}

void FileWriter::Write(std::string path, std::function<std::string()> make) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(Job{std::move(path), {}, std::move(make), {}, nullptr});
  }
  wake_.notify_one();
}

void FileWriter::Update(std::string path, Edit edit, std::mutex* fileLock) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(Job{std::move(path), {}, {}, std::move(edit), fileLock});
  }
  wake_.notify_one();
}

std::shared_future<void> FileWriter::Written() {
  auto written = std::make_shared<std::promise<void>>();
  std::shared_future<void> ready = written->get_future().share();
  {
    std::lock_guard lock(mutex_);
    Job job;
    job.written = std::move(written);
    queue_.push_back(std::move(job));
  }
  wake_.notify_one();
  return ready;
}

bool FileWriter::Wait() {
  std::unique_lock lock(mutex_);
  // busy_ covers a job already popped: an empty queue alone would let Wait return while the last
  // write is still going to disk.
  idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
  const bool ok = !failed_;
  // Reset so each Wait reports only the failures since the previous Wait.
  failed_ = false;
  return ok;
}

void FileWriter::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
    // Stopping still writes what is queued.
    if (queue_.empty()) return;
    Job job = std::move(queue_.front());
    queue_.pop_front();
    busy_ = true;
    // mutex_ is released while the job runs, so callers can keep queueing without waiting for the
    // disk.
    lock.unlock();
    const bool ok = RunJob(job);
    lock.lock();
    busy_ = false;
    if (!ok) failed_ = true;
    if (queue_.empty()) idle_.notify_all();
  }
}

bool FileWriter::RunJob(Job& job) {
  if (job.written) {
    job.written->set_value();
    return true;
  }
  std::unique_lock<std::mutex> fileLock;
  // Held across both the read and the write, so the file's other writer cannot slip in between
  // them.
  if (job.lock) fileLock = std::unique_lock<std::mutex>(*job.lock);
  std::string current;
  if (!job.edit) {
    if (job.make) job.text = job.make();
    // Every write ends in a flush to the disk and an apply waits for them
    // all: a file that holds the text already is left alone.
    const bool ok =
        (ReadFile(job.path, current) && current == job.text) || WriteFileAtomic(job.path, job.text);
    if (!ok) log::SystemError(errno, "cannot write " + job.path);
    // Remembered per path so later Update jobs on it are refused; a later successful write of the
    // same path clears it.
    lastWriteFailed_[job.path] = !ok;
    return ok;
  }
  // operator[] inserts false for a path never written, so edits of such files go ahead.
  if (lastWriteFailed_[job.path]) {
    log::Error("%s: not changed, its last write failed", job.path.c_str());
    return false;
  }
  // A missing file fails here too: ReadFile returns false with ENOENT, unlike Ini, which reads it
  // as empty.
  if (!ReadFile(job.path, current)) {
    log::SystemError(errno, "cannot read " + job.path);
    return false;
  }
  std::string text = current;
  // An edit that returns false counts as a failed job and makes the next Wait return false.
  if (!job.edit(text)) return false;
  if (text == current) return true;
  const bool ok = WriteFileAtomic(job.path, text);
  if (!ok) log::SystemError(errno, "cannot write " + job.path);
  return ok;
}

}  // namespace pelmora::platform
