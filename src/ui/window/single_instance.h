#pragma once

#include <QObject>
#include <QString>
#include <memory>

#ifndef Q_OS_UNIX
#include <QLocalServer>
#include <QLockFile>
#endif

class QSocketNotifier;

namespace zun::ui {

// One window per user: the first start holds a lock in the user's runtime folder and listens
// there; a later start asks it to come to the front and ends. A lock left by a crashed start is
// taken over, so a new start is never blocked. On Unix the lock is a lock on an open file, which
// the system lets go with the process, and the socket a plain local socket: no waiting for the
// disk before the window shows, no loading of Qt's network library.
class SingleInstance : public QObject {
  Q_OBJECT
 public:
  // `folder` is where the lock and the socket live; empty means the user's runtime folder.
  explicit SingleInstance(QString folder = {}, QObject* parent = nullptr);
  ~SingleInstance() override;

  // True when this process is the one that shows the window. Otherwise the running one has been
  // asked to come forward.
  bool claim();
  // Why a claim went ahead without the check (no runtime folder, no lock, no listening socket, a
  // running window that does not answer); empty when the check held.
  const QString& reason() const { return reason_; }
  QString socketPath() const;

 signals:
  // Another start asked the window to come to the front.
  void activationRequested();

 private:
  bool listen();
  bool notifyRunning();

  // 1: ours, 0: another start's, -1: none could be made.
  int lock();

  QString folder_;
  QString reason_;
#ifdef Q_OS_UNIX
  void acceptPeers();
  int lockFile_ = -1;
  int listener_ = -1;
  QSocketNotifier* incoming_ = nullptr;
#else
  std::unique_ptr<QLockFile> lock_;
  QLocalServer server_;
#endif
};

}  // namespace zun::ui
