#pragma once
// The remote-player threads' notifier in the manager: every call, from
// whichever thread, reaches the user-interface thread as a queued call. Error
// dialogs go through the prompt, owned by the main window; row states and
// command ends become signals for the player views. It must outlive every
// remote-player thread; it lives on the user-interface thread.
#include <QObject>
#include <QPointer>
#include <QWidget>

#include "core/player/RemotePlayerNotifier.h"

class CPlayerNotifier : public QObject, public IRemotePlayerNotifier {
  Q_OBJECT
public:
  // `owner`: the main window, the owner of the dialogs (may be null).
  explicit CPlayerNotifier(QWidget* owner, QObject* parent = nullptr);
  // The main window, once it exists.
  void SetOwner(QWidget* owner) { m_owner = owner; }

  void ShowError(int instructionId, int contentId, const std::string& content) override;
  void SetFileStatus(int64_t deviceId, int64_t fileId, int status) override;
  void PlayerChanged(int64_t deviceId) override;
  // The "loopRemotePlayerPlayback" preference (default on). Any thread.
  bool LoopPlayback() override;

Q_SIGNALS:
  void fileStatusChanged(qint64 deviceId, qint64 fileId, int status);
  void playerChanged(qint64 deviceId);

private:
  QPointer<QWidget> m_owner;
};

// The question of a search port that cannot be bound: the warning task
// dialog with "Retry the same port" (101) and "Try another port" (102).
// Returns the choice. From another thread it waits for the user-interface
// thread to ask.
int AskSearchPort(QWidget* owner, int port);
