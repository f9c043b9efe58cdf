/*
 * Runs commands on the whole library in a common pattern: ask or warn on the GUI thread, hand the
 * database work to RunWorkerJob, then report the result or refresh a view. Jobs pass results back
 * through locals captured by reference, which relies on RunWorkerJob returning only after the job
 * has ended. Worker pointers are copied before a job starts, and a null one either makes the
 * command do nothing or is passed on.
 */
#include "manager/shell/LibraryCommands.h"

#include <QWidget>

#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DBHelper.h"
#include "core/db/DBItemToProcess.h"
#include "core/scan/GeneratedFolders.h"
#include "core/scan/LibraryMaintenance.h"
#include "core/scan/ThreadWatchFolders.h"
#include "kit/LogManager.h"
#include "manager/shell/FrameViews.h"
#include "manager/shell/Msg.h"
#include "manager/shell/Prompt.h"
#include "manager/shell/VexmiraMediaApp.h"
#include "manager/shell/WorkerJob.h"

namespace {

using namespace vxm::prompt;
using vxm::EMaintenanceStep;

constexpr int kMaintenanceQuestion = 628;
constexpr int kMaintenanceAbout = 629;
constexpr int kMaintenanceStart = 627;
constexpr int kCancelText = 335;
constexpr int kStillQueued = 630;
constexpr int kTryLater = 631;
constexpr int kMaintenanceDone = 632;
constexpr int kMaintenanceFailed = 45010;
constexpr int kMaintenanceFailedStep = 45011;
constexpr int kFirstStepName = 45012;  // + the step's number - 1
constexpr int kMaintenanceRunning = 45020;
constexpr int kResetQuestion = 719;
constexpr int kResetAbout = 720;
constexpr int kWorking = 45021;

QString StepName(EMaintenanceStep step) {
  // Steps count from 1: step 3 gives 45012 + 3 - 1 = 45014. Numbers 1 to 8 fit before 45020, which
  // is another text.
  return CMsg(kFirstStepName + static_cast<int>(step) - 1);
}

// The view as the interface `View`, or null when there is no application object, the widget is
// gone (QPointer clears itself) or it does not implement `View`. Callers must test the result.
template <class View>
View* AppView(QPointer<QWidget> CVexmiraMediaApp::*member) {
  CVexmiraMediaApp* app = CVexmiraMediaApp::Instance();
  return app ? dynamic_cast<View*>((app->*member).data()) : nullptr;
}

// Belongs at the end of a job, on the job's own thread and after the last use of a database
// pointer.
void CloseWorkerConnections() {
  CDB::CloseDB(false);
  CDBHelper::CloseDB(false);
  CDBConfig::CloseDB(false);
}

}  // namespace

CLibraryCommands::CLibraryCommands(QWidget* window) : QObject(window), m_window(window) {}

void CLibraryCommands::Tell(int icon, int instruction, int content, const QString& contentText) {
  CPromptRequest request;
  request.parent = m_window;
  request.mainIcon = icon;
  request.mainInstruction = CMsg(instruction);
  // Id 0 selects `contentText`, for content that is built at run time such as the failed step's
  // message.
  request.content = content ? CMsg(content).Text() : contentText;
  request.commonButtons = kButtonOk;
  request.allowCancel = true;
  ThePrompt().Ask(request);
}

bool CLibraryCommands::WarnWhileQueued() {
  CDBHelper* helper = CDBHelper::GetDB(false);
  // Failed files are done with (they wait for Clear Failed Files, not for processing).
  std::vector<std::unique_ptr<CDBItemToProcess>> failed;
  // A helper database that cannot be opened counts as queued, so maintenance does not start on an
  // unknown state. With 5 items of which 5 failed, 5 > 5 is false and only the folder count
  // decides; a sixth item makes it true.
  const bool queued = !helper || !helper->IsOpen() ||
                      helper->GetItemsToProcessCount() > static_cast<int64_t>(helper->GetFailedFiles(failed)) ||
                      helper->GetProcessingFoldersCount() > 0;
  if (queued) Tell(kIconWarning, kStillQueued, kTryLater);
  return queued;
}

void CLibraryCommands::OnMaintenance() {
  CPromptRequest question;
  question.parent = m_window;
  question.mainIcon = kIconInformation;
  question.mainInstruction = CMsg(kMaintenanceQuestion);
  question.content = CMsg(kMaintenanceAbout);
  question.links = {{kStartMaintenanceLink, CMsg(kMaintenanceStart)}, {kIdCancel, CMsg(kCancelText)}};
  question.commonButtons = kButtonCancel;
  question.allowCancel = true;
  if (ThePrompt().Ask(question) != kStartMaintenanceLink) return;
  // Checked after the answer, so that work queued while the question was open is still noticed.
  if (WarnWhileQueued()) return;
  CThreadProcessFolders* folders = m_workers.folders;
  EMaintenanceStep failed = EMaintenanceStep::kNone;
  // `failed` is written on the worker and read below once the job is over; it selects the closing
  // message and names the step.
  RunWorkerJob(m_window, CMsg(kMaintenanceRunning), [&failed, folders] {
    failed = vxm::RunLibraryMaintenance(false, folders);
    return failed == EMaintenanceStep::kNone;
  });
  if (failed == EMaintenanceStep::kNone) return Tell(kIconInformation, kMaintenanceDone);
  Tell(kIconError, kMaintenanceFailed, 0, FormatMsg(kMaintenanceFailedStep, {StepName(failed)}));
}

void CLibraryCommands::OnResetAllPlayCounts() {
  CPromptRequest question;
  question.parent = m_window;
  question.mainIcon = kIconShield;
  question.mainInstruction = CMsg(kResetQuestion);
  question.content = CMsg(kResetAbout);
  question.commonButtons = kButtonYes | kButtonNo;
  question.allowCancel = true;
  if (ThePrompt().Ask(question) != kIdYes) return;
  RunWorkerJob(m_window, CMsg(kWorking), [] {
    CDB* db = CDB::GetDB(false);
    const bool done = db && db->IsOpen() && db->ResetAllPlayCounts();
    CloseWorkerConnections();
    return done;
  });
  // The play counts on show are stale after the reset, so the item view is refilled, whatever the
  // job returned.
  if (auto* items = AppView<IItemView>(&CVexmiraMediaApp::ItemView)) items->PopulateView();
}

int64_t CLibraryCommands::OnRemoveOrphans() {
  if (!m_workers.files) return 0;
  const CLibraryWorkers workers = m_workers;
  // Stays -1, the value for an unreadable library, unless the job assigns a count.
  int64_t queued = -1;
  RunWorkerJob(m_window, CMsg(kWorking), [workers, &queued] {
    queued = QueueOrphanCheck(workers);
    return queued >= 0;
  });
  return queued;
}

void CLibraryCommands::OnEditMetadata() {
  // A missing dialog and a cancelled one end the command alike, before the tree refresh and the
  // cleanup job.
  if (!EditMetadataDialog || !EditMetadataDialog(m_window)) return;
  if (auto* tree = AppView<IFolderTreeView>(&CVexmiraMediaApp::TreeView)) tree->OnRefreshView();
  CThreadProcessFolders* folders = m_workers.folders;
  RunWorkerJob(m_window, CMsg(kWorking), [folders] {
    CDB* db = CDB::GetDB(false);
    const bool open = db && db->IsOpen();
    if (open) vxm::RemoveEmptyGeneratedFolders(*db, folders);
    CloseWorkerConnections();
    return open;
  });
}

void CLibraryCommands::OnUpdateAllDiskFolders() {
  if (m_workers.watchFolders) m_workers.watchFolders->UpdateAll();
}
