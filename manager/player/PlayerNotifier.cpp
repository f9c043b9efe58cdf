/*
 * Carries messages from the remote-player threads to the user interface. Errors are queued as
 * prompts, while file and player changes are emitted as signals, which Qt queues for receivers
 * living on another thread. LoopPlayback and AskSearchPort return a value, so they answer their
 * caller directly; the latter blocks a worker thread until the user has chosen.
 */
#include "manager/player/PlayerNotifier.h"

#include <QCoreApplication>
#include <QThread>

#include "manager/shell/Msg.h"
#include "manager/shell/Profile.h"
#include "manager/shell/Prompt.h"
#include "manager/shell/SettingsKeys.h"

namespace {

constexpr int kMsgPort = 777;
constexpr int kMsgPortRefused = 778;
constexpr int kMsgRetrySamePort = 779;
constexpr int kMsgTryAnotherPort = 780;

bool OnGuiThread() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }

}  // namespace

CPlayerNotifier::CPlayerNotifier(QWidget* owner, QObject* parent) : QObject(parent), m_owner(owner) {}

void CPlayerNotifier::ShowError(int instructionId, int contentId, const std::string& content) {
  // The queued call runs after this method has returned, so it needs its own copy of the text and
  // not the reference.
  const QString text = QString::fromStdString(content);
  QMetaObject::invokeMethod(
      this,
      [this, instructionId, contentId, text] {
        // A nonzero `contentId` takes precedence over `content`. The owner is read here, on the
        // user-interface thread, and is null if the window has gone by then.
        ThePrompt().Ask(CPromptRequest::Error(m_owner, CMsg(instructionId), contentId ? CMsg(contentId).Text() : text,
                                              true));
      },
      Qt::QueuedConnection);
}

void CPlayerNotifier::SetFileStatus(int64_t deviceId, int64_t fileId, int status) {
  Q_EMIT fileStatusChanged(deviceId, fileId, status);
}

void CPlayerNotifier::PlayerChanged(int64_t deviceId) { Q_EMIT playerChanged(deviceId); }

bool CPlayerNotifier::LoopPlayback() {
  return CProfile::GetInt(QString::fromLatin1(vxm::settings::kSection),
                          QString::fromLatin1(vxm::settings::kLoopRemotePlayerPlayback.key), 1) != 0;
}

int AskSearchPort(QWidget* owner, int port) {
  // A blocking queued call to the caller's own thread would deadlock, so only other threads take
  // this branch. The captures by reference hold because the caller waits until the lambda has
  // finished.
  if (!OnGuiThread()) {
    int answer = vxm::prompt::kFirstLinkId;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { answer = AskSearchPort(owner, port); }, Qt::BlockingQueuedConnection);
    return answer;
  }
  CPromptRequest request;
  request.parent = owner;
  request.mainInstruction = CMsg(kMsgPortRefused);
  request.content = QStringLiteral("%1: %2").arg(CMsg(kMsgPort).Text()).arg(port);
  request.mainIcon = vxm::prompt::kIconWarning;
  request.links = {{vxm::prompt::kFirstLinkId, CMsg(kMsgRetrySamePort)},
                   {vxm::prompt::kFirstLinkId + 1, CMsg(kMsgTryAnotherPort)}};
  // Without cancelling, the user has to pick one of the two links.
  request.allowCancel = false;
  return ThePrompt().Ask(request);
}
