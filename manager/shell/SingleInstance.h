#pragma once
// One manager per user: the first start holds a lock file in the runtime
// folder for its whole life and listens on a local socket beside it; a later
// start finds the lock taken and asks the first, through the socket, to bring
// its window to the front. GUI thread.
#include <QObject>
#include <QString>

#include "platform/PidFile.h"

class QLocalServer;

class CSingleInstance : public QObject {
  Q_OBJECT
public:
  enum class EResult {
    kFirst,          // this process holds the lock and listens
    kOtherAsked,     // another manager runs and was asked to come to the front
    kOtherNotFound,  // another manager holds the lock but did not answer
    kNoLock,         // no private runtime folder, or the lock file cannot be made
  };

  explicit CSingleInstance(QObject* parent = nullptr);
  ~CSingleInstance() override;

  // Takes the lock or asks its holder; waits at most about a second for the
  // holder's socket, which is this user's own local program.
  EResult Acquire();
  // The lock file (empty without a runtime folder).
  static QString LockPath();

Q_SIGNALS:
  // A later start asked this manager to come to the front.
  void ActivationRequested();

private:
  static QString SocketPath();
  bool AskHolder();
  void OnConnection();

  vxm::CPidFile m_lock;
  QLocalServer* m_server = nullptr;
};
