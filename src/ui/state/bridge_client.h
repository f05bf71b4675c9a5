#pragma once

#include <QObject>
#include <QPointer>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "bridge/command_bridge.h"

namespace zun::ui {

// The interface's only way to the command layer. Answers come back on the GUI thread, and are
// dropped when the object that asked is gone by then.
class BridgeClient : public QObject {
  Q_OBJECT
 public:
  // Owns the answer for the duration of the call and may move a large text out of it.
  using Callback = std::function<void(Outcome&)>;
  using Arguments = std::function<OrderedJson()>;

  explicit BridgeClient(std::unique_ptr<CommandBridge> bridge, QObject* parent = nullptr);
  ~BridgeClient() override;

  // Issues the call and returns at once (init_data answers before returning). `done` runs on this
  // object's thread while `receiver` still exists.
  void call(const std::string& name, OrderedJson args, QObject* receiver, Callback done);
  // The same with arguments made on a helper thread, for arguments that hold megabytes of text:
  // making them on the GUI thread would stall it. Calls reach the bridge in the order they were
  // made, whichever of the two issued them.
  void callWith(const std::string& name, Arguments arguments, QObject* receiver, Callback done);

  // The bridge, with every call made through this client already handed to it.
  CommandBridge& bridge();
  const Context& context() const { return bridge_->context(); }

 private:
  using Job = std::function<void()>;
  struct Pending;
  void issue(const std::string& name, OrderedJson args, const std::shared_ptr<Pending>& pending);
  // Runs `job` on the helper thread, behind those already waiting there.
  void enqueue(Job job);
  void runJobs();

  std::unique_ptr<CommandBridge> bridge_;
  std::mutex jobsMutex_;
  std::condition_variable jobsChanged_;
  std::deque<Job> jobs_;
  int unfinished_ = 0;  // jobs waiting or running
  bool stopping_ = false;
  std::thread helper_;  // started with the first job
};

}  // namespace zun::ui
