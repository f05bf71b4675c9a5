#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

namespace zun::ui {

// One window per user: the first start holds a lock in the user's runtime folder and listens
// there; a later start asks it to come to the front and ends. A lock left by a crashed start is
// taken over, so a new start is never blocked.
class SingleInstance : public QObject {
  Q_OBJECT
 public:
  // `folder` is where the lock and the socket live; empty means the user's runtime folder.
  explicit SingleInstance(QString folder = {}, QObject* parent = nullptr);

  // True when this process is the one that shows the window. Otherwise the running one has been
  // asked to come forward (or could not be reached, see `reason`).
  bool claim();
  const QString& reason() const { return reason_; }
  QString socketPath() const;

 signals:
  // Another start asked the window to come to the front.
  void activationRequested();

 private:
  bool notifyRunning();

  QString folder_;
  std::unique_ptr<QLockFile> lock_;
  QLocalServer server_;
  QString reason_;
};

}  // namespace zun::ui
