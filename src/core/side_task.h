#pragma once

#include <functional>
#include <memory>

namespace zun {

// Work run beside the calling thread, on a thread kept for such work. A thread made afresh is
// often put on its maker's processor and runs only once its maker blocks (milliseconds later on a
// virtual machine, the whole point of running beside it lost); a kept thread, woken, starts within
// microseconds. Threads are made as the work needs them, one for each piece running at the same
// time, and stay for the life of the process.
class SideTask {
 public:
  // Starts `work`; runs it at once on the calling thread when no thread can be had.
  explicit SideTask(std::function<void()> work);
  // Waits for the work; an exception it ended with is dropped.
  ~SideTask();
  SideTask(const SideTask&) = delete;
  SideTask& operator=(const SideTask&) = delete;

  // Waits until the work has run (at once when it has), then throws what it threw, once.
  void wait();

  // Makes sure that a kept thread is waiting for work, so that the next SideTask starts at once:
  // a process that has none yet makes it here, early, while it has other work to do.
  static void keep_thread_ready();

  struct Job;

 private:
  std::shared_ptr<Job> job_;
};

}  // namespace zun
