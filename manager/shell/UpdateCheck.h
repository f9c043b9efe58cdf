#pragma once
// The update check: downloads the update-information file on a worker (with
// connect and total time-outs and a 64 KiB cap), reads the newest version from
// its "[VXM] Version" entry, compares it with the program's own and asks the
// user what to do. A silent check (the timer's) says nothing unless there is a
// newer version. The window never waits for the download. GUI thread only.
#include <QObject>
#include <QString>

#include <memory>

#include "kit/Downloader.h"

class QThread;
class QWidget;

class CUpdateCheck : public QObject {
  Q_OBJECT
public:
  // Choices of the new-version question.
  static constexpr int kDownload = 101;
  static constexpr int kReleaseNotes = 102;
  static constexpr int kDownloadAndNotes = 103;
  static constexpr int kNotNow = 2;
  static constexpr size_t kMaxBytes = 64 * 1024;

  // `url`: the update-information file; `owner`: the prompts' window.
  CUpdateCheck(QString url, QWidget* owner, QObject* parent = nullptr);
  // Cancels a running download and waits for its worker.
  ~CUpdateCheck() override;

  static CDownloadLimits DefaultLimits();
  void SetLimits(const CDownloadLimits& limits) { m_limits = limits; }
  // The version compared against; by default the program's file version.
  void SetCurrentVersion(const QString& version) { m_current = version; }
  const QString& CurrentVersion() const { return m_current; }

  // Starts a check; false when one runs already or there is no address.
  bool Check(bool silent);
  bool Running() const { return m_worker != nullptr; }

  // Whether `downloaded` names a later version than `current`.
  static bool IsNewer(const QString& downloaded, const QString& current);
  // The "Version" value of section "VXM" of an initialisation-file text ("" when missing).
  static QString ReadVersion(const QByteArray& text);

Q_SIGNALS:
  // The user chose to open the download page.
  void DownloadPageWanted();
  // The user chose to see the release notes.
  void ReleaseNotesWanted();
  // The check ended; `choice` is the prompt's answer, 0 when none was shown.
  void Finished(int choice);

private:
  void Downloaded();
  int Report(bool failed, const QString& version);

  QString m_url;
  QWidget* m_owner;
  QString m_current;
  CDownloadLimits m_limits;
  bool m_silent = false;
  std::unique_ptr<CDownloader> m_download;
  QThread* m_worker = nullptr;
};
