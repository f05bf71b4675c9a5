#pragma once

#include <functional>
#include <vector>

namespace zun {

// Work that a command leaves for after its answer, so that its caller does not wait for it:
// keeping the hosts text just written in the history. Inside an AfterReply scope (the command
// bridge's writer opens one around each command) the work waits until the scope runs it, once the
// answer has gone out and before the writer takes its next command; anywhere else it runs at once.
// The entry store's folder lock that a command lets go of while its work waits is held on until
// that work has run, so no other process comes in between the write and its keeping.
void run_after_reply(std::function<void()> work);

// Collects the work the commands of this thread leave, from construction until run() or the end.
// Scopes do not nest.
class AfterReply {
 public:
  AfterReply();
  // Runs what is still waiting.
  ~AfterReply();
  AfterReply(const AfterReply&) = delete;
  AfterReply& operator=(const AfterReply&) = delete;

  bool pending() const { return !work_.empty(); }
  // Runs the waiting work in the order it was left, then lets go of the locks kept for it.
  void run();

  // A folder lock ending while work waits in this thread's scope: true when the scope took its
  // descriptor, to close it once the work has run.
  static bool keep_lock(int fd);
  // A folder lock about to be taken: what waits runs first, as a lock kept for it would otherwise
  // stand in the way of this thread's own.
  static void before_locking();

 private:
  friend void run_after_reply(std::function<void()> work);

  std::vector<std::function<void()>> work_;
  std::vector<int> locks_;
};

}  // namespace zun
