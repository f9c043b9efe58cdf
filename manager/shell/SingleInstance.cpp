#include "manager/shell/SingleInstance.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <cerrno>

#include "kit/LogManager.h"
#include "platform/Folders.h"
#include "platform/InstanceLock.h"

namespace {

constexpr int kAskTimeoutMs = 1000;
constexpr int kAskAttempts = 10;
constexpr int kAskPauseMs = 100;
constexpr char kActivate[] = "activate\n";

}  // namespace

CSingleInstance::CSingleInstance(QObject* parent) : QObject(parent) {}

CSingleInstance::~CSingleInstance() {
  if (m_server) m_server->close();  // removes the socket file while the lock is still held
}

QString CSingleInstance::LockPath() { return QString::fromStdString(vxm::InstanceLockPath(vxm::kManagerInstance)); }

QString CSingleInstance::SocketPath() {
  const std::string runtime = vxm::RuntimeFolder();
  return runtime.empty() ? QString() : QString::fromStdString(runtime + vxm::kManagerInstance + ".socket");
}

CSingleInstance::EResult CSingleInstance::Acquire() {
  const QString lockPath = LockPath();
  if (lockPath.isEmpty()) return EResult::kNoLock;
  if (!m_lock.Acquire(lockPath.toStdString())) {
    if (errno != EWOULDBLOCK) return EResult::kNoLock;
    return AskHolder() ? EResult::kOtherAsked : EResult::kOtherNotFound;
  }
  // Holding the lock, a socket file left by a crashed run is ours to replace.
  QLocalServer::removeServer(SocketPath());
  m_server = new QLocalServer(this);
  m_server->setSocketOptions(QLocalServer::UserAccessOption);
  if (!m_server->listen(SocketPath()))
    LOG_VXMM(LOG_WARNING, "Cannot listen on %s: %s", SocketPath().toUtf8().constData(),
             m_server->errorString().toUtf8().constData());
  connect(m_server, &QLocalServer::newConnection, this, &CSingleInstance::OnConnection);
  return EResult::kFirst;
}

// The holder may have taken the lock a moment ago and not listen yet: a few
// tries within the time-out.
bool CSingleInstance::AskHolder() {
  QElapsedTimer elapsed;
  elapsed.start();
  for (int attempt = 0; attempt < kAskAttempts; ++attempt) {
    QLocalSocket socket;
    socket.connectToServer(SocketPath());
    if (socket.waitForConnected(kAskTimeoutMs - static_cast<int>(elapsed.elapsed()))) {
      socket.write(kActivate);
      const bool sent = socket.waitForBytesWritten(kAskTimeoutMs);
      socket.disconnectFromServer();
      return sent;
    }
    if (elapsed.elapsed() + kAskPauseMs >= kAskTimeoutMs) break;
    QThread::msleep(kAskPauseMs);
  }
  return false;
}

void CSingleInstance::OnConnection() {
  while (QLocalSocket* socket = m_server->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      // Only the one request exists; anything else is read and dropped.
      if (socket->readAll().startsWith("activate")) Q_EMIT ActivationRequested();
    });
  }
}
