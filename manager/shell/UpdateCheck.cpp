/*
 * Check starts a worker thread that runs the downloader, and the thread's finished signal leads to
 * Downloaded, back on this object's thread. Downloaded extracts the version, frees the download
 * and lets Report compare and prompt; the answer leaves through Finished. m_worker is also the
 * busy mark: set from Check until Downloaded, it blocks a second check and tells the destructor
 * that there is a download to cancel.
 */
#include "manager/shell/UpdateCheck.h"

#include <QStringList>
#include <QThread>

#include <cstdlib>

#include "core/db/DBFuncs.h"
#include "manager/shell/Msg.h"
#include "manager/shell/Prompt.h"

namespace {

using namespace vxm::prompt;

constexpr qsizetype kMaxVersionLength = 1023;
constexpr int kVersionParts = 4;

// The C library's text-to-integer conversion of one version part.
uint32_t PartValue(const QString& part) {
  // atoi stops at the first character that is no digit, so "3b" counts as 3 and "beta" as 0.
  return static_cast<uint32_t>(std::atoi(part.toLatin1().constData()));
}

}  // namespace

CUpdateCheck::CUpdateCheck(QString url, QWidget* owner, QObject* parent)
    : QObject(parent), m_url(std::move(url)), m_owner(owner),
      m_current(QString::fromStdString(CDBFuncs::GetFileVersion())), m_limits(DefaultLimits()) {}

CUpdateCheck::~CUpdateCheck() {
  if (!m_worker) return;
  // Cancelled first, so that the wait need not last until the download's own time limits. The
  // worker uses m_download through a plain pointer and must end before that member goes.
  m_download->Cancel();
  m_worker->wait();
}

CDownloadLimits CUpdateCheck::DefaultLimits() {
  CDownloadLimits limits;
  limits.connect_timeout_ms = 10000;
  limits.deadline_ms = 30000;
  limits.low_speed_seconds = 15;
  limits.max_bytes = kMaxBytes;
  return limits;
}

bool CUpdateCheck::Check(bool silent) {
  if (m_worker || m_url.isEmpty()) return false;
  // Unlike the refusals above, this one emits Finished although it returns false.
  if (m_current.isEmpty()) {
    ThePrompt().Ask(CPromptRequest::MessageBox(
        m_owner, QStringLiteral("Internal error: unable to retrieve current version!"), kIconError, kButtonOk));
    Q_EMIT Finished(kIdOk);
    return false;
  }
  m_silent = silent;
  m_download = std::make_unique<CDownloader>(m_url.toStdString(), m_limits);
  CDownloader* download = m_download.get();
  m_worker = QThread::create([download] { download->Run(); });
  // Connected before the start, so that even a very quick download is noticed. The signal comes
  // from the worker thread, so Qt queues the call to this object's thread.
  connect(m_worker, &QThread::finished, this, &CUpdateCheck::Downloaded);
  m_worker->start();
  return true;
}

void CUpdateCheck::Downloaded() {
  m_worker->deleteLater();
  // Cleared before Report and Finished, so that a receiver of Finished can start the next check.
  m_worker = nullptr;
  const bool failed = m_download->GetState() != CDownloader::STATE_FINISHED;
  // A file without a Version entry is no failure: the version stays empty, and Report treats it as
  // not newer.
  const QString version = failed ? QString() : ReadVersion(QByteArray::fromStdString(m_download->GetBody()));
  m_download.reset();
  Q_EMIT Finished(Report(failed, version));
}

int CUpdateCheck::Report(bool failed, const QString& version) {
  if (failed) {
    if (m_silent) return 0;
    CPromptRequest request;
    request.parent = m_owner;
    request.mainIcon = kIconWarning;
    request.mainInstruction = CMsg(617);
    request.content = QStringLiteral("Error code: %1").arg(1, 0, 16).toUpper();
    request.commonButtons = kButtonOk;
    request.allowCancel = true;
    return ThePrompt().Ask(request);
  }
  const QString shown = QString(version).replace(u',', u'.');
  CPromptRequest request;
  request.parent = m_owner;
  request.mainIcon = kIconInformation;
  request.content = FormatMsg(623, {m_current});
  request.allowCancel = true;
  if (!IsNewer(version, m_current)) {
    if (m_silent) return 0;
    request.mainInstruction = CMsg(624);
    request.commonButtons = kButtonOk;
    return ThePrompt().Ask(request);
  }
  request.mainInstruction = FormatMsg(622, {shown});
  request.links = {{kDownloadAndNotes, CMsg(618)}, {kDownload, CMsg(619)}, {kReleaseNotes, CMsg(620)},
                   {kNotNow, CMsg(621)}};
  const int choice = ThePrompt().Ask(request);
  // The combined choice, 103, passes both tests and emits both signals; kNotNow or a cancelled
  // prompt's other answers emit neither.
  if (choice == kDownload || choice == kDownloadAndNotes) Q_EMIT DownloadPageWanted();
  if (choice == kReleaseNotes || choice == kDownloadAndNotes) Q_EMIT ReleaseNotesWanted();
  return choice;
}

bool CUpdateCheck::IsNewer(const QString& downloaded, const QString& current) {
  if (downloaded.isEmpty()) return false;
  const QString newer = QString(downloaded).replace(u',', u'.');
  const QString own = QString(current).replace(u',', u'.');
  if (newer.compare(own, Qt::CaseInsensitive) == 0) return false;
  const QStringList newParts = newer.split(u'.', Qt::SkipEmptyParts);
  const QStringList ownParts = own.split(u'.', Qt::SkipEmptyParts);
  for (int i = 0; i < kVersionParts; ++i) {
    const uint32_t a = i < newParts.size() ? PartValue(newParts[i]) : 0;
    const uint32_t b = i < ownParts.size() ? PartValue(ownParts[i]) : 0;
    if (a != b) return a > b;
  }
  return false;
}

QString CUpdateCheck::ReadVersion(const QByteArray& text) {
  bool inSection = false;
  for (const QByteArray& raw : text.split('\n')) {
    // Trimming also removes the carriage return of a CRLF line end.
    const QString line = QString::fromUtf8(raw).trimmed();
    if (line.startsWith(u'[')) {
      // Each heading sets the flag anew, so a Version entry under another section is passed over.
      inSection = line.compare(QLatin1String("[VXM]"), Qt::CaseInsensitive) == 0;
      continue;
    }
    const qsizetype equals = line.indexOf(u'=');
    // A position of 0 means there is no name before the sign, and -1 that the line is no entry at
    // all.
    if (!inSection || equals <= 0) continue;
    if (line.left(equals).trimmed().compare(QLatin1String("Version"), Qt::CaseInsensitive) == 0)
      return line.mid(equals + 1).trimmed().left(kMaxVersionLength);
  }
  return QString();
}
