#include "bridge_client.h"

#include <QMetaObject>

namespace zun::ui {
namespace {

// Made on the GUI thread and only passed through the worker, so the QPointer is never touched
// off the thread that owns it.
struct Pending {
  QPointer<QObject> receiver;
  BridgeClient::Callback done;
};

}  // namespace

BridgeClient::BridgeClient(std::unique_ptr<CommandBridge> bridge, QObject* parent)
    : QObject(parent), bridge_(std::move(bridge)) {}

// The bridge finishes the calls already made before it goes; their answers are posted to this
// object and dropped with it.
BridgeClient::~BridgeClient() = default;

void BridgeClient::call(const std::string& name, OrderedJson args, QObject* receiver,
                        Callback done) {
  auto pending = std::make_shared<Pending>(Pending{receiver, std::move(done)});
  bridge_->call(name, std::move(args), [this, pending](Outcome outcome) {
    auto deliver = [pending, outcome = std::move(outcome)] {
      if (pending->receiver && pending->done) pending->done(outcome);
    };
    // Always queued, also for init_data, which answers on this thread before call() returns: every
    // answer then arrives after the call, in one order of events.
    QMetaObject::invokeMethod(this, std::move(deliver), Qt::QueuedConnection);
  });
}

}  // namespace zun::ui
