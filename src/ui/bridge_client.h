#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>

#include "command_bridge.h"

namespace zun::ui {

// The interface's only way to the command layer. Answers come back on the GUI thread, and are
// dropped when the object that asked is gone by then.
class BridgeClient : public QObject {
  Q_OBJECT
 public:
  using Callback = std::function<void(const Outcome&)>;

  explicit BridgeClient(std::unique_ptr<CommandBridge> bridge, QObject* parent = nullptr);
  ~BridgeClient() override;

  // Issues the call and returns at once (init_data answers before returning). `done` runs on this
  // object's thread while `receiver` still exists.
  void call(const std::string& name, OrderedJson args, QObject* receiver, Callback done);

  CommandBridge& bridge() { return *bridge_; }

 private:
  std::unique_ptr<CommandBridge> bridge_;
};

}  // namespace zun::ui
