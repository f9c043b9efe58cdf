#include "core/scan/ThreadProcessCriteria.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "core/db/DBBusyWait.h"
#include "core/db/DBHelper.h"
#include "core/db/DBStoreCheck.h"
#include "core/db/DBThreadGuard.h"
#include "core/db/DBWriteTransaction.h"
#include "core/db/UnfinishedWork.h"
#include "core/library/CriteriaResult.h"
#include "core/library/DBCriteria.h"
#include "core/library/DBItemFile.h"
#include "core/library/DBItemFolder.h"
#include "core/scan/ScanSignal.h"
#include "core/scan/ThreadProcessCriteriaRun.h"
#include "kit/LogManager.h"

CThreadProcessCriteria::CThreadProcessCriteria(bool server, SignalFn signal)
    : m_bServer(server), m_signal(std::move(signal)) {}

CThreadProcessCriteria::~CThreadProcessCriteria() {
  const bool started = m_bStarted.load();
  size_t left = 0;
  {
    std::lock_guard<std::mutex> guard(m_queueLock);
    left = m_pending.size();
  }
  if (left > 0) {
    LOG_VXMM(LOG_INFO, "Not all items were flushed! Left: %d", static_cast<int>(left));
    const CDBBusyWait::CFinalWrites last;
    if (started) FlushItems();
  }
  if (IsRunning()) Stop();
  StopAndJoin();
  {
    std::lock_guard<std::mutex> guard(m_queueLock);
    if (!m_pending.empty())
      LOG_VXMM(LOG_SEVERE, "Not all items were flushed! Left: %d", static_cast<int>(m_pending.size()));
  }
  if (started) {
    CDB::CloseDB(false);
    CDBHelper::CloseDB(false);
  }
}

int CThreadProcessCriteria::Start() {
  LOG_VXMM(LOG_FINEST, "Started file criteria queue thread");
  m_bStarted = true;
  return CThread::Start();
}

void CThreadProcessCriteria::Stop() {
  LOG_VXMM(LOG_FINEST, "Stopped file criteria queue thread");
  CThread::Stop();
  m_wakeUp.Set();
  if (IsRunning() && std::this_thread::get_id() != Id()) Wait();
}

void CThreadProcessCriteria::AddItem(int64_t fileId) {
  std::lock_guard<std::mutex> guard(m_queueLock);
  LOG_VXMM(LOG_FINER, "Adding item (%d) to processing queue: %lld", 0, static_cast<long long>(fileId));
  m_pending.emplace_back(fileId, 0);
  m_wakeUp.Set();
}

CThreadProcessCriteria::ItemList CThreadProcessCriteria::TakePending() {
  std::lock_guard<std::mutex> guard(m_queueLock);
  return std::move(m_pending);
}

// In one transaction; what could not be stored (a full disk) is kept for a
// later flush, its failures told once.
bool CThreadProcessCriteria::FlushItems() {
  std::lock_guard<std::mutex> guard(m_queueLock);
  if (m_pending.empty() && m_requeue.empty() && m_delete.empty()) return true;
  CDBHelper* helper = CDBHelper::GetDB(m_bServer);
  if (!helper || !helper->IsOpen()) return false;  // kept for a later flush
  const CDBQuietFailures quiet(m_flushFailed);
  const CDBStoreCheck check;
  CDBWriteTransaction transaction(helper->Handle(), "criteria_flush");
  for (const auto& [fileId, type] : m_pending)
    if (fileId > 0) helper->AddItemToProcessed(fileId, type);
  for (int64_t fileId : m_requeue) helper->SetCriteriaProcessed(fileId, CDBHelper::kCriteriaWaiting);
  for (int64_t fileId : m_delete) helper->DeleteProcessedCriteria(fileId);
  const bool stored = check.Stored() && transaction.IsOpen() && transaction.Commit();
  if (!stored && !m_flushFailed)
    LOG_VXMM(LOG_WARNING, "Criteria queue not written; kept and tried again every %d ms", kBusyPauseMs);
  m_flushFailed = !stored;
  if (!stored) return false;
  m_pending.clear();
  m_requeue.clear();
  m_delete.clear();
  return true;
}

void CThreadProcessCriteria::Run() {
  LOG_VXMM(LOG_FINEST, "Running file criteria queue thread");
  CDBHelper* helper = CDBHelper::GetDB(m_bServer);
  const bool open = helper && helper->IsOpen();
  if (open) helper->RequeueCriteria();
  if (open && helper->HasCriteriaToProcess()) m_wakeUp.Set();
  while (!IsStopping()) {
    m_wakeUp.Wait();
    if (!FlushItems()) {
      WaitForWork(std::chrono::milliseconds(kBusyPauseMs));
      continue;
    }
    helper = open ? CDBHelper::GetDB(m_bServer) : nullptr;
    if (!helper || !helper->IsOpen() || !helper->HasCriteriaToProcess()) {
      m_wakeUp.Reset();
      CDBThreadGuard::GiveBack();  // idle: no connection held while waiting
      continue;
    }
    if (!IsStopping() && !ProcessFiles()) WaitForWork(std::chrono::milliseconds(kBusyPauseMs));
  }
  const CDBBusyWait::CFinalWrites last;  // the queues feeding this one have stopped
  FlushItems();
}

bool CThreadProcessCriteria::ProcessFiles() {
  if (IsStopping()) return false;
  {
    std::lock_guard<std::mutex> guard(m_queueLock);
    if (!m_pending.empty()) return false;
  }
  CDB* db = CDB::GetDB(m_bServer);
  CDBHelper* helper = CDBHelper::GetDB(m_bServer);
  if (!db || !db->IsOpen() || !helper || !helper->IsOpen()) return false;
  // Failed rows (Status 6) never end: they hold nothing back.
  if (helper->HasUnprocessedItems() || helper->GetProcessingFoldersCount() > 0) return false;
  const CStorageOutage::EStart start = m_outage.MayStart();
  if (start == CStorageOutage::EStart::kNo) return false;
  const CDBQuietFailures quiet(start == CStorageOutage::EStart::kProbe);  // the outage is logged
  const auto items = helper->GetWaitingCriteria(kBatchFiles);
  if (items.empty()) {
    m_outage.Ended(start, CStorageOutage::EResult::kNothing);
    return false;
  }
  std::vector<int64_t> done;
  const CDBStoreCheck batch;
  const bool committed = FileBatch(*db, *helper, items, done);
  const std::vector<int> raised = std::exchange(m_deferred, {});
  if (!committed) {
    // Rolled back: nothing to announce, and the files wait for the next try
    // (after the outage's pause when storage ran out, not for a lock).
    LOG_VXMM(CDBStoreCheck::FailureLevel(), "Unable to commit the criteria of %zu files; they wait for the next try",
             done.size());
    m_outage.Ended(start, batch.OutOfStorage() ? CStorageOutage::EResult::kFailed : CStorageOutage::EResult::kNothing);
    Requeue(*helper, done);
    return false;
  }
  m_outage.Ended(start, CStorageOutage::EResult::kStored);
  for (int index : raised) Raise(index);
  // Their rows go in one write (kept for a later flush when it fails), so
  // that the batch's end is one commit of the helper, not one a file.
  {
    std::lock_guard<std::mutex> guard(m_queueLock);
    m_delete.insert(m_delete.end(), done.begin(), done.end());
  }
  FlushItems();
  std::this_thread::yield();
  return true;
}

// Rows a failed batch marked go back to waiting; what cannot be written now is
// written by a later flush (until then those rows are not taken again).
void CThreadProcessCriteria::Requeue(CDBHelper& helper, const std::vector<int64_t>& fileIds) {
  std::vector<int64_t> unwritten;
  for (int64_t fileId : fileIds) {
    const CDBStoreCheck check;
    helper.SetCriteriaProcessed(fileId, CDBHelper::kCriteriaWaiting);
    if (!check.Stored()) unwritten.push_back(fileId);
  }
  if (unwritten.empty()) return;
  std::lock_guard<std::mutex> guard(m_queueLock);
  m_requeue.insert(m_requeue.end(), unwritten.begin(), unwritten.end());
  m_wakeUp.Set();
}

// The files' links and folders in one commit of the main database, what they
// raise held back until it has landed (see ProcessFiles). The helper is
// written inside it (main before helper is the lock order). A file that queued
// folders for the folder tree ends the batch, so their readers find them
// committed. `done` gets the files handled; false when the commit failed.
bool CThreadProcessCriteria::FileBatch(CDB& db, CDBHelper& helper,
                                       const std::vector<std::pair<int64_t, int>>& items,
                                       std::vector<int64_t>& done) {
  const auto start = std::chrono::steady_clock::now();
  const CDBStoreCheck check;  // a write of the batch not stored rolls it back
  CDBWriteTransaction transaction(db.Handle(), "criteria");
  if (!transaction.IsOpen()) return false;  // the lock was not had: the batch waits for the next try
  m_batchOpen = true;
  SBatchReads reads;
  CUnfinishedWork work(db);
  bool foldersQueued = false;
  for (const auto& [fileId, criteriaType] : items) {
    if (std::find(done.begin(), done.end(), fileId) != done.end()) continue;  // queued twice
    if (foldersQueued || (!done.empty() && (IsStopping() || std::chrono::steady_clock::now() - start >
                                                                std::chrono::milliseconds(kBatchMs))))
      break;
    const auto fileStart = std::chrono::steady_clock::now();
    foldersQueued = ProcessFile(db, helper, reads, fileId, criteriaType);
    work.Finish(fileId, CUnfinishedWork::EKind::kDynamicFolders);  // with the links, in the batch's commit
    done.push_back(fileId);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - fileStart);
    if (ms.count() > 0)
      LOG_VXMM(LOG_FINE, "Processing criteria for file %lld took %ld ms", static_cast<long long>(fileId),
               static_cast<long>(ms.count()));
  }
  const bool committed = check.Stored() && transaction.Commit();
  m_batchOpen = false;
  if (committed && !reads.updated.empty()) {
    CDBWriteTransaction updates(helper.Handle(), "criteria_updates");
    for (int64_t folderId : reads.updated) helper.AddUpdateID(folderId);
    if (updates.IsOpen()) updates.Commit();
  }
  return committed;
}

namespace {

int ProcessingStatus(int32_t type) {
  switch (type) {
    case 11: return 2;
    case 10: return 3;
    case 12: return 4;
    default: return 0;
  }
}

}  // namespace

bool CThreadProcessCriteria::ProcessFile(CDB& db, CDBHelper& helper, SBatchReads& reads, int64_t fileId,
                                         int32_t criteriaType) {
  std::unique_ptr<CDBItemFile> file;
  if (!db.GetItemFile(fileId, file) || !file) {
    LOG_VXMM(LOG_SEVERE, "File not found: %lld", static_cast<long long>(fileId));
    return false;
  }
  helper.SetCriteriaProcessed(fileId, ProcessingStatus(file->Type));
  const SBatchReads::SRules& rules = reads.Rules(db, criteriaType);
  if (rules.folders == 0) return false;
  SFileRun run{db, helper, reads, *file, {}};
  db.GetFileCriteriaFolders(fileId, run.oldFolders, criteriaType);
  bool changed = false;
  for (const auto& [folderId, folderRules] : rules.byFolder) changed |= ProcessFolder(run, folderId, folderRules);
  for (int64_t folderId : run.oldFolders) {
    db.RemoveFileFromFolder(fileId, folderId);
    helper.AddFolderToProcess(folderId, std::string(), 0, 4);
  }
  const bool lostFiles = !run.oldFolders.empty();
  run.queuedFolders |= lostFiles;
  if (changed) {
    if (m_bServer) {
      Raise(8);
    } else {
      Raise(3);
      Raise(7);
    }
  }
  if (lostFiles) Raise(m_bServer ? 6 : 5);
  return run.queuedFolders;
}

// The folder's top-level rules in order; true when a result tree was applied.
bool CThreadProcessCriteria::ProcessFolder(SFileRun& run, int64_t folderId, const CDB::CriteriaList& rules) {
  bool goOn = true, changed = false;
  int64_t directFolder = 0;
  for (const auto& rule : rules) {
    if (!goOn) break;
    if (!rule) continue;
    std::unique_ptr<CCriteriaResult> tree;
    SSlot slot{&tree, nullptr};
    const bool matched = CheckCriteria(*rule, run.file, slot, false);
    if (tree) {
      if (const CDBItemFolder* dynamicFolder = run.reads.Folder(run.db, folderId))
        ApplyResult(run, *tree, folderId, true, *dynamicFolder);
      changed = true;
      directFolder = 0;
    } else if (matched && !rule->Folders) {
      directFolder = rule->FolderID;
    }
    // A rule that fails joined by "and" ends the folder, also when it made folders.
    if (!matched && rule->RelationSibling == 1) goOn = false;
  }
  if (goOn && directFolder > 0) {
    run.db.AddFileToFolder(run.file.ID, directFolder);
    run.TakeOut(directFolder);
  }
  return changed;
}

void CThreadProcessCriteria::Raise(int index) {
  if (m_batchOpen) {
    if (std::find(m_deferred.begin(), m_deferred.end(), index) == m_deferred.end()) m_deferred.push_back(index);
    return;
  }
  if (m_signal)
    m_signal(index);
  else
    vxm::RaiseChangeEvent(index);
}
