#include "ui/state/bridge_client.h"

#include <QMetaObject>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace zun::ui {

// Made on the GUI thread and only passed through the other threads, so the QPointer is never
// touched off the thread that owns it.
struct BridgeClient::Pending {
  QPointer<QObject> receiver;
  Callback done;
};

BridgeClient::BridgeClient(std::unique_ptr<CommandBridge> bridge, QObject* parent)
    : QObject(parent), bridge_(std::move(bridge)) {}

// Calls still waiting on the helper thread are handed to the bridge first; the bridge then
// finishes every call made before it goes. Their answers are posted to this object and dropped
// with it.
BridgeClient::~BridgeClient() {
  {
    const std::lock_guard lock(jobsMutex_);
    stopping_ = true;
  }
  jobsChanged_.notify_all();
  if (helper_.joinable()) helper_.join();
}

void BridgeClient::call(const std::string& name, OrderedJson args, QObject* receiver,
                        Callback done) {
  auto pending = std::make_shared<Pending>(Pending{receiver, std::move(done)});
  {
    const std::lock_guard lock(jobsMutex_);
    if (unfinished_ > 0) {
      // Behind calls whose arguments are still being made.
      jobs_.push_back([this, name, args = std::move(args), pending]() mutable {
        issue(name, std::move(args), pending);
      });
      ++unfinished_;
      jobsChanged_.notify_all();
      return;
    }
  }
  issue(name, std::move(args), pending);
}

void BridgeClient::callWith(const std::string& name, Arguments arguments, QObject* receiver,
                            Callback done) {
  auto pending = std::make_shared<Pending>(Pending{receiver, std::move(done)});
  enqueue([this, name, arguments = std::move(arguments), pending] {
    issue(name, arguments(), pending);
  });
}

void BridgeClient::issue(const std::string& name, OrderedJson args,
                         const std::shared_ptr<Pending>& pending) {
  bridge_->call(name, std::move(args), [this, pending](Outcome outcome) {
    auto deliver = [pending, outcome = std::move(outcome)]() mutable {
      if (pending->receiver && pending->done) pending->done(outcome);
    };
    // Always queued, also for init_data, which answers on this thread before call() returns: every
    // answer then arrives after the call, in one order of events.
    QMetaObject::invokeMethod(this, std::move(deliver), Qt::QueuedConnection);
  });
}

CommandBridge& BridgeClient::bridge() {
  std::unique_lock lock(jobsMutex_);
  jobsChanged_.wait(lock, [this] { return unfinished_ == 0; });
  return *bridge_;
}

void BridgeClient::enqueue(Job job) {
  const std::lock_guard lock(jobsMutex_);
  jobs_.push_back(std::move(job));
  ++unfinished_;
  if (!helper_.joinable()) helper_ = std::thread([this] { runJobs(); });
  jobsChanged_.notify_all();
}

void BridgeClient::runJobs() {
#ifdef Q_OS_LINUX
  // Copying a long text for a save may wait a little; the window's thread may not.
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 5);
#endif
  std::unique_lock lock(jobsMutex_);
  for (;;) {
    jobsChanged_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    if (jobs_.empty()) return;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    job();
    job = nullptr;
    lock.lock();
    --unfinished_;
    jobsChanged_.notify_all();
  }
}

}  // namespace zun::ui
