/*
 * Buffers folder reports in memory and writes them to the helper database from one thread.
 * AddFolder appends under the queue lock and wakes Run, which leaves the list to ProcessFolders. A
 * pass either stores the whole list in one transaction, clears it and triggers the change events,
 * or keeps it whole for the next try.
 */
#include "core/scan/ThreadProcessFolders.h"

#include "core/db/DB.h"
#include "core/db/DBHelper.h"
#include "core/db/DBStoreCheck.h"
#include "core/db/DBWriteTransaction.h"
#include "core/db/DBThreadGuard.h"
#include "core/scan/ThreadWatchMutex.h"
#include "kit/LogManager.h"

CThreadProcessFolders::CThreadProcessFolders(bool server, CThreadWatchMutex* watcher)
    : m_bServer(server), m_pWatcher(watcher) {}

CThreadProcessFolders::~CThreadProcessFolders() {
  // Joined here, while the pending list and its lock still exist, because the last pass in Run
  // uses both.
  LOG_VXMM(LOG_FINEST, "Stopped folder queue thread");
  StopAndJoin();
}

int CThreadProcessFolders::Start() {
  LOG_VXMM(LOG_FINEST, "Started folder queue thread");
  return CThread::Start();
}

void CThreadProcessFolders::AddFolder(int64_t folderId, std::string title, int64_t parentId, int kind) {
  auto report = std::make_unique<CDBProcessingFolder>();
  report->FolderID = folderId;
  report->Path = std::move(title);
  report->ParentID = parentId;
  report->ActionType = kind;
  std::lock_guard<std::mutex> guard(m_queueLock);
  LOG_VXMM(LOG_FINER, "Adding folder to folder processing queue: %lld, parent: %lld", static_cast<long long>(folderId),
           static_cast<long long>(parentId));
  m_pending.push_back(std::move(report));
  Signal();
}

// Reports that could not be written are tried again every kRetryPauseMs.
void CThreadProcessFolders::Run() {
  LOG_VXMM(LOG_FINEST, "Running folder queue thread");
  bool written = true;
  while (!IsQuitting()) {
    if (written) CDBThreadGuard::GiveBack();  // idle: no connection held while waiting
    // After a pass that kept reports the wait ends after 200 ms, so they are tried again even when
    // no new report signals the thread.
    WaitForWork(std::chrono::milliseconds(written ? -1 : kRetryPauseMs));
    if (!IsQuitting()) written = ProcessFolders();
  }
  // Reports that came in after the last pass, or were kept by it, get one more try before the
  // connections close.
  ProcessFolders();
  LOG_VXMM(LOG_FINEST, "Folder queue thread signalled to quit");
  CDB::CloseDB(false);
  CDBHelper::CloseDB(false);
}

// One transaction per pass; what it could not store stays for the next, its
// failures told once.
bool CThreadProcessFolders::ProcessFolders() {
  std::lock_guard<std::mutex> guard(m_queueLock);
  if (m_pending.empty()) return true;
  CDBHelper* helper = CDBHelper::GetDB(m_bServer);
  if (!helper || !helper->IsOpen()) return false;
  // Indexed by kind, 1 to 3; slot 0 stays unused.
  bool written[4] = {false, false, false, false};
  {
    const CDBQuietFailures quiet(m_failed);
    const CDBStoreCheck check;
    CDBWriteTransaction transaction(helper->Handle(), "folders");
    for (const auto& report : m_pending) {
      const int kind = report->ActionType;
      // Skipping other kinds also keeps the index into the four flags in range.
      if (kind != kCreated && kind != kRemoved && kind != kChanged) continue;
      helper->AddFolderToProcess(report->FolderID, report->Path, report->ParentID, kind);
      if (kind != kChanged) helper->AddUpdateID(report->ParentID);
      written[kind] = true;
    }
    // Commit is tried only when the writes before it were stored. If the third of five reports
    // fails, all five stay pending.
    const bool stored = check.Stored() && transaction.IsOpen() && transaction.Commit();
    if (!stored && !m_failed)
      LOG_VXMM(LOG_WARNING, "Folder queue not written; kept and tried again every %d ms", kRetryPauseMs);
    m_failed = !stored;
    if (!stored) return false;
  }
  // Reached only after the commit, so whoever the events wake can find the rows.
  m_pending.clear();
  // Server and manager have their own pair of indexes: created (and filled) 4/3, removed 6/5.
  if (written[kCreated] || written[kChanged]) CThreadWatchMutex::TriggerMutex(m_bServer ? 4 : 3);
  if (written[kRemoved]) CThreadWatchMutex::TriggerMutex(m_bServer ? 6 : 5);
  return true;
}
