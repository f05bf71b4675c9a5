#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zun {

// Up to a fixed number of threads taking jobs first in, first out. With one thread it is a serial
// queue: jobs run one at a time, in the order they were posted. Threads start when there is work
// and no idle thread to take it, so a process that runs one command starts one thread. The
// destructor finishes every posted job.
class WorkerPool {
 public:
  explicit WorkerPool(std::size_t max_threads);
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;
  ~WorkerPool();

  void post(std::function<void()> job);

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::size_t max_threads_;
  std::size_t idle_ = 0;
  std::vector<std::thread> threads_;
};

}  // namespace zun
