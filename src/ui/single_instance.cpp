#include "single_instance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace zun::ui {
namespace {

constexpr auto kLockName = "zun.lock";
constexpr auto kSocketName = "zun.socket";
constexpr char kActivate[] = "activate\n";

}  // namespace

SingleInstance::SingleInstance(QString folder, QObject* parent)
    : QObject(parent), folder_(std::move(folder)) {
  if (folder_.isEmpty()) {
    folder_ = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  }
  connect(&server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* peer = server_.nextPendingConnection()) {
      connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
        if (peer->readAll().startsWith("activate")) emit activationRequested();
        peer->disconnectFromServer();
      });
      connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
    }
  });
}

QString SingleInstance::socketPath() const {
  return QDir(folder_).filePath(QString::fromLatin1(kSocketName));
}

bool SingleInstance::claim() {
  if (folder_.isEmpty() || !QDir().mkpath(folder_)) {
    // Nowhere to meet another start: run on our own rather than not at all.
    reason_ = QStringLiteral("no runtime folder");
    return true;
  }
  lock_ = std::make_unique<QLockFile>(QDir(folder_).filePath(QString::fromLatin1(kLockName)));
  // A lock whose process is gone is stale and taken over; age alone never makes it stale.
  lock_->setStaleLockTime(0);
  if (lock_->tryLock(0)) {
    // A socket left behind by a crashed start would refuse the name.
    QLocalServer::removeServer(socketPath());
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(socketPath())) reason_ = server_.errorString();
    return true;
  }
  if (lock_->error() != QLockFile::LockFailedError) {
    reason_ = QStringLiteral("cannot create the lock in ") + folder_;
    return true;
  }
  lock_.reset();
  return !notifyRunning();
}

// The running start may still be on its way to listening; give it a moment.
bool SingleInstance::notifyRunning() {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 3000) {
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (socket.waitForConnected(500)) {
      socket.write(kActivate, sizeof kActivate - 1);
      socket.waitForBytesWritten(1000);
      socket.waitForDisconnected(1000);
      return true;
    }
    QThread::msleep(50);
  }
  reason_ = QStringLiteral("the running window does not answer");
  return false;
}

}  // namespace zun::ui
