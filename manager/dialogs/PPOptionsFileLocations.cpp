/*
 * Shows the six data folders and carries out the changes made to them. OnKillActive checks the
 * paths, PrepareMoves asks about and runs a transcoding or databases move, and OnApply stores the
 * remaining folders, calling PrepareMoves itself if that has not happened yet. Both moves go
 * through StopWork, which drains the transcoding queue and stops the server on a worker.
 * m_prepared and m_stopFailed carry the result from PrepareMoves to OnApply, while the sheet's
 * RestartRequired is set as soon as the stopping begins.
 */
#include "manager/dialogs/PPOptionsFileLocations.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>

#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "core/db/DBConfig.h"
#include "core/db/DBFuncs.h"
#include "core/db/DBHelper.h"
#include "core/db/DBQuery.h"
#include "kit/LogManager.h"
#include "manager/dialogs/PSOptions.h"
#include "manager/shell/FolderMove.h"
#include "manager/shell/Msg.h"
#include "manager/shell/Prompt.h"
#include "manager/shell/ServerProgram.h"
#include "manager/shell/ServiceStatus.h"
#include "manager/shell/VexmiraMediaApp.h"
#include "manager/shell/WorkerJob.h"
#include "platform/Spawn.h"

namespace {

using namespace vxm::prompt;
constexpr int kPathEmpty = 633;
constexpr int kAskMoveTranscoding = 634;
constexpr int kMoveSteps = 635;
constexpr int kMoveLink = 636;
constexpr int kKeepLink = 637;
constexpr int kQueueTimeout = 638;
constexpr int kWillAbort = 639;
constexpr int kStopFailed = 640;
constexpr int kContactSupport = 641;
constexpr int kMoveErrorText = 642;
constexpr int kMoveFailed = 643;
constexpr int kDeleteErrorText = 644;
constexpr int kDeleteFailed = 645;
constexpr int kAskMoveDatabases = 752;
constexpr int kMoveDbLink = 753;
constexpr int kKeepDbLink = 754;
constexpr int kCancelText = 335;
constexpr int kPathMissing = 384;
constexpr int kInsideOldFolder = 48197;
constexpr int kStopping = 48199;
// 8000 passes of 50 ms give the queue about 400 seconds; the 4000 passes below give the server
// about 200.
constexpr int kQueuePasses = 8000;
constexpr int kServerPasses = 4000;
constexpr auto kPass = std::chrono::milliseconds(50);

struct SRow {
  int label;
  bool editable;
  bool browse;
};
// Indexed by EFolder, so the rows must stay in the order of that enum. The logs row is only shown,
// artwork and subtitles can also be typed, and the others change through the browse button.
constexpr SRow kRows[] = {{48190, false, false}, {48191, false, true}, {48192, false, true},
                          {48193, true, true},   {48194, true, true},  {48195, false, true}};

// An empty path stays empty, since a lone slash would name the root folder.
QString WithSlash(QString path) {
  if (!path.isEmpty() && !path.endsWith(u'/')) path += u'/';
  return path;
}

void Warn(QWidget* page, int id, const QString& content) {
  CPromptRequest request = CPromptRequest::Error(page, CMsg(id), content, true);
  request.mainIcon = kIconWarning;
  ThePrompt().Ask(request);
}

// A text with "%d (%d)" filled with the error code and the aborted flag (0).
QString WithCodes(int id, int code) {
  // With code 13 the pair of placeholders becomes "13 (0)".
  return QString(CMsg(id).Text()).replace(QLatin1String("%d (%d)"), QStringLiteral("%1 (0)").arg(code));
}

// mkpath also succeeds for a folder that already exists. A failure is only logged, and the caller
// goes on.
void EnsureFolder(const std::string& folder) {
  if (folder.empty() || QDir().mkpath(QString::fromStdString(folder))) return;
  LOG_VXMM(LOG_SEVERE, "SHCreateDirectoryEx failed: %s - %ld", folder.c_str(), static_cast<long>(errno));
}

// Returns kFirstLinkId for the move and kFirstLinkId + 1 for the second link; the callers take any
// other answer as a cancel.
int AskMove(QWidget* page, int question, int moveLink, int keepLink) {
  CPromptRequest request;
  request.parent = page;
  request.mainInstruction = CMsg(question);
  request.content = CMsg(kMoveSteps);
  request.mainIcon = kIconQuestion;
  request.links = {{kFirstLinkId, CMsg(moveLink)}, {kFirstLinkId + 1, CMsg(keepLink)}};
  request.commonButtons = kButtonCancel;
  request.allowCancel = true;
  return ThePrompt().Ask(request);
}

// What the worker that stops the work found.
enum class EStop { kDone, kQueueTimeout, kNotStarted, kServerTimeout };

// Carries the worker's input and result: StopWork fills the first three fields before the run, and
// reads error and outcome only after RunWorkerJob has returned.
struct SStopJob {
  bool transcodingMove = false;
  std::string program;
  IServiceStatus* status = nullptr;
  long error = 0;
  EStop outcome = EStop::kDone;

  // Cancels the transcodings and polls until none is active. The result is also true without an
  // open helper, as there is then no queue to wait for, and false once the passes run out.
  bool WaitQueue() {
    CDBHelper* helper = CDBHelper::GetDB(false);
    if (!helper || !helper->IsOpen()) return true;
    // The statement has no WHERE clause, so a transcoding move marks every row of the table, while
    // a databases move uses the helper's own cancel call.
    if (transcodingMove)
      CDBQuery::Store(helper->Handle(), "UPDATE Transcoding SET Status=?1", {6});
    else
      helper->CancelTranscodings(0, true);
    for (int pass = 1; helper->GetActiveTranscodingCount() > 0; ++pass) {
      if (pass > kQueuePasses) return false;
      std::this_thread::sleep_for(kPass);
      LOG_VXMM(LOG_INFO, "Stopping transcoding: %d", pass);
    }
    return true;
  }

  bool Run() {
    const bool drained = WaitQueue();
    // Closed before the result is looked at, so a wait that timed out leaves the helper closed
    // too.
    CDBHelper::CloseDB(false);
    if (!drained) {
      outcome = EStop::kQueueTimeout;
      return false;
    }
    if (status->GetServiceStatus() == vxm::service::kStopped) return true;
    const pid_t pid = vxm::SpawnDetached({program, "stop"}, {});
    if (pid == 0) {
      // ENOEXEC stands in when errno is 0, so that a failed start never reports error 0.
      error = errno ? errno : ENOEXEC;
      LOG_VXMM(LOG_SEVERE, "Execution error: %ld", error);
      outcome = EStop::kNotStarted;
      return false;
    }
    // The loop ends on the server's status, not on the exit of the stop command.
    for (int pass = 1; status->GetServiceStatus() != vxm::service::kStopped; ++pass) {
      // WNOHANG collects the exit of the command without blocking, so that it does not stay behind
      // as a zombie while the loop polls.
      vxm::WaitChild(pid, nullptr, WNOHANG);
      if (pass > kServerPasses) {
        outcome = EStop::kServerTimeout;
        return false;
      }
      std::this_thread::sleep_for(kPass);
      LOG_VXMM(LOG_INFO, "Stopping server: %d", pass);
    }
    // Covers a command that ended after the last pass, and a server found stopped before the first
    // one.
    vxm::WaitChild(pid, nullptr, WNOHANG);
    return true;
  }
};

}  // namespace

CPPOptionsFileLocations::CPPOptionsFileLocations(CPSOptions& sheet) : m_sheet(sheet) {}

void CPPOptionsFileLocations::OnCreate() {
  std::string folders[kFolderCount];
  folders[kLogs] = CDBFuncs::GetLogsPath();
  if (CDBConfig* config = CDBConfig::GetDB(false, false); config && config->IsOpen()) {
    folders[kTranscoding] = config->GetPathToTranscoding();
    folders[kTranscoders] = config->GetPathToTranscoders();
    folders[kArtwork] = config->GetPathToArtwork();
    folders[kSubtitles] = config->GetPathToSubtitles();
    folders[kDatabases] = config->GetPathToDBs();
  }
  // Each folder: its label and buttons on one line, its path the whole width below.
  auto* grid = new QGridLayout(this);
  for (int row = 0; row < kFolderCount; ++row) {
    const SRow& info = kRows[row];
    auto* edit = new QLineEdit(QString::fromStdString(folders[row]), this);
    edit->setReadOnly(!info.editable);
    edit->setCursorPosition(0);  // the start of a long path shows
    edit->setToolTip(edit->text());
    // The edit is the context of its own connection, so the lambda and the pointer it holds go
    // away together with the edit.
    connect(edit, &QLineEdit::textChanged, edit, [edit](const QString& text) { edit->setToolTip(text); });
    m_edits[row] = edit;
    grid->addWidget(new QLabel(CMsg(info.label), this), 2 * row, 0);
    if (info.browse) {
      auto* browse = new QPushButton(CMsg(48198), this);
      connect(browse, &QPushButton::clicked, this, [this, row] { OnBrowse(static_cast<EFolder>(row)); });
      grid->addWidget(browse, 2 * row, 1);
    }
    auto* open = new QPushButton(CMsg(48196), this);
    connect(open, &QPushButton::clicked, this, [this, row] { OnOpen(static_cast<EFolder>(row)); });
    grid->addWidget(open, 2 * row, 2);
    grid->addWidget(edit, 2 * row + 1, 0, 1, 3);
  }
  grid->setColumnStretch(0, 1);
  grid->setRowStretch(2 * kFolderCount, 1);
}

void CPPOptionsFileLocations::OnBrowse(EFolder folder) {
  const QString chosen = QFileDialog::getExistingDirectory(this, QString(), m_edits[folder]->text());
  // A cancelled dialog returns an empty string, which leaves the field as it was.
  if (!chosen.isEmpty()) m_edits[folder]->setText(WithSlash(chosen));
}

void CPPOptionsFileLocations::OnOpen(EFolder folder) {
  const QString path = m_edits[folder]->text();
  // A single character, such as "/", is turned away like an empty path.
  if (path.size() < 2) {
    Warn(this, kPathEmpty, QString());
    return;
  }
  QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

// The databases, transcoding and transcoders folders must be given and exist, and the logs path
// must not be empty. Artwork and subtitles may be left empty, but a path given there must exist.
// The first failure shows its message and ends the check.
bool CPPOptionsFileLocations::OnKillActive() {
  auto exists = [](const QString& path) { return QFileInfo(path).isDir(); };
  for (EFolder folder : {kDatabases, kTranscoding, kTranscoders}) {
    const QString path = m_edits[folder]->text();
    if (path.isEmpty()) return Warn(this, kPathEmpty, QString()), false;
    if (!exists(path)) return Warn(this, kPathMissing, path), false;
  }
  if (m_edits[kLogs]->text().isEmpty()) return Warn(this, kPathEmpty, QString()), false;
  for (EFolder folder : {kLogs, kTranscoding, kArtwork, kSubtitles}) {
    const QString path = m_edits[folder]->text();
    if (!path.isEmpty() && !exists(path)) return Warn(this, kPathMissing, path), false;
  }
  return true;
}

bool CPPOptionsFileLocations::StopWork(bool transcodingMove) {
  // Set before the job runs and not taken back on failure, since a stop that fails halfway may
  // already have cancelled jobs.
  m_sheet.RestartRequired = true;
  SStopJob job;
  job.transcodingMove = transcodingMove;
  job.program = m_sheet.Server().ProgramPath().toStdString();
  job.status = &m_sheet.Server().Status();
  if (RunWorkerJob(this, CMsg(kStopping), [&job] { return job.Run(); })) return true;
  switch (job.outcome) {
    case EStop::kQueueTimeout:
      ThePrompt().Ask(CPromptRequest::Error(this, CMsg(kQueueTimeout), CMsg(kWillAbort), true));
      break;
    case EStop::kNotStarted: {
      const QString error = QStringLiteral("Execution error: %1").arg(job.error);
      ThePrompt().Ask(
          CPromptRequest::Error(this, CMsg(kStopFailed), error + QStringLiteral("\n\n") + CMsg(kContactSupport), true));
      break;
    }
    default:
      ThePrompt().Ask(CPromptRequest::Error(this, CMsg(kStopFailed), CMsg(kWillAbort), true));
  }
  return false;
}

// Goes through the question, the stop, the move and the storing in that order, and returns at the
// first step that ends it. The configuration must be open on entry, which PrepareMoves checks.
CPPOptionsFileLocations::EMove CPPOptionsFileLocations::ApplyTranscodingFolder() {
  CDBConfig& config = *CDBConfig::GetDB(false, false);
  const std::string stored = config.GetPathToTranscoding();
  EnsureFolder(stored);
  const QString wanted = m_edits[kTranscoding]->text();
  // The comparison is exact, so a trailing slash alone counts as a change.
  if (wanted == QString::fromStdString(stored)) return EMove::kKept;
  // For "/mnt/media" the target is "/mnt/media/Vexmira_Transcoding/".
  const std::string target = WithSlash(wanted).toStdString() + kTranscodingSubfolder + "/";
  // Moving into a folder of its own contents could never finish.
  if (CFolderMove::IsWithin(target, stored)) {
    ThePrompt().Ask(CPromptRequest::Error(this, CMsg(kInsideOldFolder), wanted, true));
    return EMove::kCancelled;
  }
  const int choice = AskMove(this, kAskMoveTranscoding, kMoveLink, kKeepLink);
  if (choice == kFirstLinkId + 1) return EMove::kKept;
  if (choice != kFirstLinkId) return EMove::kCancelled;
  if (!StopWork(true)) return EMove::kStopFailed;
  LOG_VXMM(LOG_INFO, "Moving from: %s, to: %s", stored.c_str(), target.c_str());
  // The worker writes both values; they are read after RunWorkerJob has returned.
  int result = 0;
  int removed = 0;
  RunWorkerJob(this, CMsg(45021), [&] {
    result = CFolderMove::MoveContents(stored, target);
    if (result == 0) {
      LOG_VXMM(LOG_INFO, "Checking for existince: %s", stored.c_str());
      std::error_code error;
      LOG_VXMM(LOG_INFO, "Deleting: %s", stored.c_str());
      // remove deletes a folder only when it is empty, so anything left inside makes it fail, and
      // the code is kept for the message below.
      if (std::filesystem::exists(stored) && !std::filesystem::remove(stored, error)) removed = error.value();
    }
    return result == 0;
  });
  if (result != 0) {
    LOG_VXMM(LOG_SEVERE, "Error in move: %d (%d)", result, 0);
    ThePrompt().Ask(CPromptRequest::Error(this, CMsg(kMoveFailed), WithCodes(kMoveErrorText, result), true));
    // The stored path stays as it was and PrepareMoves goes on to the databases folder; the
    // restart is still asked for.
    return EMove::kKept;
  }
  // Stored only after the files have arrived. An old folder that could not be removed is reported
  // afterwards and does not undo the move.
  config.SetPathToTranscoding(target);
  if (removed != 0) {
    LOG_VXMM(LOG_SEVERE, "Error in deleting: %d (%d)", removed, 0);
    ThePrompt().Ask(CPromptRequest::Error(this, CMsg(kDeleteFailed), WithCodes(kDeleteErrorText, removed), true));
  }
  return EMove::kMoved;
}

// Asks and stops the work like the transcoding move, but moves nothing itself: the wanted folder
// is handed to the application as PendingDatabaseFolder, and the path in the configuration is not
// changed here.
CPPOptionsFileLocations::EMove CPPOptionsFileLocations::ApplyDatabasesFolder() {
  CDBConfig& config = *CDBConfig::GetDB(false, false);
  const std::string stored = config.GetPathToDBs();
  EnsureFolder(stored);
  const QString wanted = m_edits[kDatabases]->text();
  if (wanted == QString::fromStdString(stored)) return EMove::kKept;
  const int choice = AskMove(this, kAskMoveDatabases, kMoveDbLink, kKeepDbLink);
  if (choice == kFirstLinkId + 1) return EMove::kKept;
  if (choice != kFirstLinkId) return EMove::kCancelled;
  if (!StopWork(false)) return EMove::kStopFailed;
  if (CVexmiraMediaApp* app = CVexmiraMediaApp::Instance()) app->PendingDatabaseFolder = WithSlash(wanted);
  return EMove::kMoved;
}

bool CPPOptionsFileLocations::PrepareMoves() {
  CDBConfig* config = CDBConfig::GetDB(false, false);
  if (!config || !config->IsOpen()) return true;
  EMove move = ApplyTranscodingFolder();
  // The databases question comes only if the transcoding step ended in kKept, so one call
  // completes at most one of the two moves.
  if (move == EMove::kKept) move = ApplyDatabasesFolder();
  // Returns before m_prepared is set, so the next attempt asks again.
  if (move == EMove::kCancelled) return false;
  // Jobs cancelled and perhaps the server stopped: the manager restarts
  // (RestartRequired is set) with nothing more of this page stored.
  m_stopFailed = move == EMove::kStopFailed;
  m_prepared = true;
  return true;
}

bool CPPOptionsFileLocations::OnApply() {
  if (!m_prepared && !PrepareMoves()) return false;
  // Used up here, so that a later apply runs the folder questions afresh.
  m_prepared = false;
  if (m_stopFailed) return true;
  CDBConfig* config = CDBConfig::GetDB(false, false);
  if (!config || !config->IsOpen()) return true;
  config->SetPathToArtwork(m_edits[kArtwork]->text().toStdString());
  config->SetPathToSubtitles(m_edits[kSubtitles]->text().toStdString());
  const QString transcoders = m_edits[kTranscoders]->text();
  // Paths compare exactly here: "Tools" and "tools" are two folders.
  if (transcoders != QString::fromStdString(config->GetPathToTranscoders())) {
    m_sheet.RestartRequired = true;
    config->SetPathToTranscoders(WithSlash(transcoders).toStdString());
  }
  return true;
}
