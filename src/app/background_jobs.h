#pragma once
// Work that must not block the UI thread (network queries and downloads):
// each job runs on a thread of its own and reports back by posting to a
// window. The owner joins them when it goes, after raising the cancel flag
// that the jobs' transfers watch.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace pelmora::app {

class BackgroundJobs {
 public:
  BackgroundJobs() = default;
  ~BackgroundJobs();
  BackgroundJobs(const BackgroundJobs&) = delete;
  BackgroundJobs& operator=(const BackgroundJobs&) = delete;

  void Run(std::function<void()> job);
  // Raised when the owner goes; give it to HttpLimits::cancel.
  const std::atomic<bool>* CancelFlag() const { return &cancel_; }
  // Jobs still running.
  int Running() const { return running_.load(); }

 private:
  std::atomic<bool> cancel_{false};
  std::atomic<int> running_{0};
  struct Job {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex mutex_;
  std::vector<Job> jobs_;
};

}  // namespace pelmora::app
