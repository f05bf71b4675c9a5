#include "side_task.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace zun {

struct SideTask::Job {
  std::function<void()> work;
  std::mutex mutex;
  std::condition_variable done_changed;
  bool done = false;
  std::exception_ptr failure;

  void execute() {
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    work = nullptr;
  }
  void finish() {
    {
      const std::lock_guard lock(mutex);
      done = true;
    }
    done_changed.notify_all();
  }
};

namespace {

// One kept thread: it sleeps until it is handed a job.
struct KeptThread {
  std::mutex mutex;
  std::condition_variable job_given;
  std::shared_ptr<SideTask::Job> job;
};

class KeptThreads {
 public:
  // False when there is no idle thread and no new one can be made.
  bool start(std::shared_ptr<SideTask::Job> job) {
    KeptThread* kept = nullptr;
    {
      const std::lock_guard lock(mutex_);
      if (!idle_.empty()) {
        kept = idle_.back();
        idle_.pop_back();
      }
    }
    if (kept == nullptr) kept = make();
    if (kept == nullptr) return false;
    {
      const std::lock_guard lock(kept->mutex);
      kept->job = std::move(job);
    }
    kept->job_given.notify_one();
    return true;
  }

  void keep_one_ready() {
    {
      const std::lock_guard lock(mutex_);
      if (!idle_.empty()) return;
    }
    if (KeptThread* kept = make()) {
      const std::lock_guard lock(mutex_);
      idle_.push_back(kept);
    }
  }

 private:
  // A new thread, waiting for its first job; nullptr when none can be made.
  KeptThread* make() {
    auto* kept = new KeptThread;
    try {
      std::thread([this, kept] { serve(*kept); }).detach();
    } catch (const std::system_error&) {
      delete kept;
      return nullptr;
    }
    return kept;
  }

  [[noreturn]] void serve(KeptThread& kept) {
    for (;;) {
      std::shared_ptr<SideTask::Job> job;
      {
        std::unique_lock lock(kept.mutex);
        kept.job_given.wait(lock, [&] { return kept.job != nullptr; });
        job = std::move(kept.job);
        kept.job = nullptr;
      }
      job->execute();
      // Idle again before the job is reported done: the caller's next job finds this thread.
      {
        const std::lock_guard lock(mutex_);
        idle_.push_back(&kept);
      }
      job->finish();
    }
  }

  std::mutex mutex_;
  std::vector<KeptThread*> idle_;
};

// Never destroyed: the kept threads outlive the program's static objects, asleep.
KeptThreads& kept_threads() {
  static auto* const threads = new KeptThreads;
  return *threads;
}

}  // namespace

SideTask::SideTask(std::function<void()> work) : job_(std::make_shared<Job>()) {
  job_->work = std::move(work);
  if (!kept_threads().start(job_)) {
    job_->execute();
    job_->finish();
  }
}

SideTask::~SideTask() {
  try {
    wait();
  } catch (...) {
  }
}

void SideTask::keep_thread_ready() {
  kept_threads().keep_one_ready();
}

void SideTask::wait() {
  std::unique_lock lock(job_->mutex);
  job_->done_changed.wait(lock, [&] { return job_->done; });
  if (job_->failure) std::rethrow_exception(std::exchange(job_->failure, nullptr));
}

}  // namespace zun
