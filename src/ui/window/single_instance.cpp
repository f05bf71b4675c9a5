#include "ui/window/single_instance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QSysInfo>
#include <cerrno>
#include <cstring>
#else
#include <QLocalSocket>
#endif

namespace zun::ui {
namespace {

constexpr auto kLockName = "zun.lock";
constexpr auto kSocketName = "zun.socket";
constexpr char kActivate[] = "activate\n";

#ifdef Q_OS_UNIX
// The socket's address, or false when the path is too long for one.
bool addressOf(const QString& path, sockaddr_un& address) {
  const QByteArray bytes = QFile::encodeName(path);
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (static_cast<std::size_t>(bytes.size()) >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, bytes.constData(), static_cast<std::size_t>(bytes.size()));
  return true;
}

// Waits up to `ms` for `fd` to be readable (or closed by the other end).
bool waitReadable(int fd, int ms) {
  pollfd wanted{fd, POLLIN, 0};
  int ready = 0;
  do {
    ready = ::poll(&wanted, 1, ms);
  } while (ready < 0 && errno == EINTR);
  return ready > 0;
}
#endif

}  // namespace

SingleInstance::SingleInstance(QString folder, QObject* parent)
    : QObject(parent), folder_(std::move(folder)) {
  if (folder_.isEmpty()) {
    folder_ = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  }
#ifndef Q_OS_UNIX
  connect(&server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* peer = server_.nextPendingConnection()) {
      connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
        if (peer->readAll().startsWith("activate")) emit activationRequested();
        peer->disconnectFromServer();
      });
      connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
    }
  });
#endif
}

SingleInstance::~SingleInstance() {
#ifdef Q_OS_UNIX
  if (listener_ >= 0) ::close(listener_);
  if (lockFile_ >= 0) ::close(lockFile_);
#endif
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
  const int locked = lock();
  if (locked > 0) {
    listen();
    return true;
  }
  if (locked < 0) {
    reason_ = QStringLiteral("cannot create the lock in ") + folder_;
    return true;
  }
  return !notifyRunning();
}

#ifdef Q_OS_UNIX

int SingleInstance::lock() {
  const QByteArray path = QFile::encodeName(QDir(folder_).filePath(QString::fromLatin1(kLockName)));
  const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const bool held = errno == EWOULDBLOCK;
    ::close(fd);
    return held ? 0 : -1;
  }
  // Who holds it, for people looking: process id, program, host.
  const QByteArray holder = QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
                            QCoreApplication::applicationName().toUtf8() + '\n' +
                            QSysInfo::machineHostName().toUtf8() + '\n';
  // Written over the text of the last holder, then cut to length: emptying the file first would
  // free its block and take a new one, which the file system journals (about a millisecond).
  if (::pwrite(fd, holder.constData(), static_cast<std::size_t>(holder.size()), 0) < 0 ||
      ::ftruncate(fd, holder.size()) != 0) {
    // The lock holds all the same; the text is only for people.
  }
  lockFile_ = fd;
  return 1;
}

bool SingleInstance::listen() {
  const QString path = socketPath();
  sockaddr_un address{};
  if (!addressOf(path, address)) {
    reason_ = QStringLiteral("socket path too long: ") + path;
    return false;
  }
  // A socket left behind by a crashed start would refuse the name.
  ::unlink(address.sun_path);
  listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listener_ < 0 ||
      ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::chmod(address.sun_path, S_IRUSR | S_IWUSR) != 0 || ::listen(listener_, 8) != 0) {
    reason_ = QString::fromLocal8Bit(std::strerror(errno));
    if (listener_ >= 0) ::close(listener_);
    listener_ = -1;
    return false;
  }
  incoming_ = new QSocketNotifier(listener_, QSocketNotifier::Read, this);
  connect(incoming_, &QSocketNotifier::activated, this, &SingleInstance::acceptPeers);
  return true;
}

void SingleInstance::acceptPeers() {
  for (;;) {
    const int peer = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (peer < 0) return;
    // The asking start writes its request and waits for us to hang up.
    auto* request = new QSocketNotifier(peer, QSocketNotifier::Read, this);
    connect(request, &QSocketNotifier::activated, this, [this, request, peer] {
      char bytes[64];
      const ssize_t n = ::read(peer, bytes, sizeof bytes);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
      request->setEnabled(false);
      request->deleteLater();
      ::close(peer);
      if (n > 0 && QByteArray(bytes, static_cast<int>(n)).startsWith("activate")) {
        emit activationRequested();
      }
    });
  }
}

// The running start may still be on its way to listening; give it a moment.
bool SingleInstance::notifyRunning() {
  sockaddr_un address{};
  if (!addressOf(socketPath(), address)) {
    reason_ = QStringLiteral("socket path too long");
    return false;
  }
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 3000) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) break;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
      const bool sent = ::write(fd, kActivate, sizeof kActivate - 1) ==
                        static_cast<ssize_t>(sizeof kActivate - 1);
      // Until the running start has read it and hung up.
      char ignored[16];
      while (sent && waitReadable(fd, 1000) && ::read(fd, ignored, sizeof ignored) > 0) {
      }
      ::close(fd);
      if (sent) return true;
    } else {
      ::close(fd);
    }
    QThread::msleep(50);
  }
  reason_ = QStringLiteral("the running window does not answer");
  return false;
}

#else

int SingleInstance::lock() {
  lock_ = std::make_unique<QLockFile>(QDir(folder_).filePath(QString::fromLatin1(kLockName)));
  // A lock whose process is gone is stale and taken over; age alone never makes it stale.
  lock_->setStaleLockTime(0);
  if (lock_->tryLock(0)) return 1;
  const bool held = lock_->error() == QLockFile::LockFailedError;
  lock_.reset();
  return held ? 0 : -1;
}

bool SingleInstance::listen() {
  // A socket left behind by a crashed start would refuse the name.
  QLocalServer::removeServer(socketPath());
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  if (server_.listen(socketPath())) return true;
  reason_ = server_.errorString();
  return false;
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

#endif

}  // namespace zun::ui
