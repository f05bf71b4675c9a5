/*
 * Puts work off while an AfterReply is open on the current thread; without one, the work runs at
 * once.
 */
#include "after_reply.h"

#ifndef _WIN32
#include <unistd.h>
#endif

#include <utility>

namespace zun {
namespace {

thread_local AfterReply* open_scope = nullptr;

}  // namespace

void run_after_reply(std::function<void()> work) {
  if (open_scope == nullptr) {
    work();
    return;
  }
  open_scope->work_.push_back(std::move(work));
}

AfterReply::AfterReply() {
  open_scope = this;
}

AfterReply::~AfterReply() {
  run();
  // run() reopens the scope, so the pointer must be cleared again or it would outlive the object.
  if (open_scope == this) open_scope = nullptr;
}

void AfterReply::run() {
  // Work that the work itself leaves runs at once.
  open_scope = nullptr;
  for (std::size_t i = 0; i < work_.size(); ++i) {
    auto work = std::move(work_[i]);
    work();
  }
  work_.clear();
#ifndef _WIN32
  // Closed only after the work is done, so the locks cover it.
  for (const int fd : locks_) ::close(fd);
#endif
  locks_.clear();
  open_scope = this;
}

bool AfterReply::keep_lock(int fd) {
  // On false the descriptor stays with the caller.
  if (open_scope == nullptr || open_scope->work_.empty()) return false;
  open_scope->locks_.push_back(fd);
  return true;
}

void AfterReply::before_locking() {
  if (open_scope != nullptr && (!open_scope->work_.empty() || !open_scope->locks_.empty())) {
    open_scope->run();
  }
}

}  // namespace zun
