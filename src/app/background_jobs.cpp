#include "app/background_jobs.h"

namespace pelmora::app {

BackgroundJobs::~BackgroundJobs() {
  cancel_ = true;
  std::lock_guard lock(mutex_);
  for (auto& j : jobs_) j.thread.join();
}

void BackgroundJobs::Run(std::function<void()> job) {
  std::lock_guard lock(mutex_);
  // Threads that finished are joined here (at once), so the list stays short.
  std::erase_if(jobs_, [](Job& j) {
    if (!j.done->load()) return false;
    j.thread.join();
    return true;
  });
  ++running_;
  auto done = std::make_shared<std::atomic<bool>>(false);
  jobs_.push_back(Job{std::thread([this, done, job = std::move(job)] {
                        job();
                        --running_;
                        done->store(true);
                      }),
                      done});
}

}  // namespace pelmora::app
