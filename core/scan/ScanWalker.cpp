/*
 * Supplies what the walking threads share: stopping, adding files, progress and the record of
 * unfinished work. HandleMediaFile sends a known path to linking and requeuing, and a new one
 * either into m_pendingAdds, when its read-ahead result is there, or straight to the library. Both
 * ways of adding end in NoteAdded, which records the walk as unfinished at its first stored file;
 * EndWork removes that record. The quit flag is the state shared with other threads under
 * m_stateLock.
 */
#include "core/scan/ScanWalker.h"

#include "core/scan/ProbeAhead.h"
#include <sys/stat.h>

#include <chrono>

#include "core/db/DB.h"
#include "core/db/DBHelper.h"
#include "core/db/DBStatement.h"
#include "core/db/DBWriteTransaction.h"
#include "core/db/UnfinishedWork.h"
#include "core/scan/ScanSignal.h"
#include "core/scan/ThreadProcessCriteria.h"
#include "core/scan/ThreadProcessFiles.h"
#include "kit/LogManager.h"
#include "platform/DirectoryListing.h"

namespace {

// True unless the path is known to be gone (a failing disk or share counts as present).
bool ExistsOnDisk(const std::string& path) { return vxm::PathState(path) != vxm::EPathState::kGone; }

// True when a disk folder or playlist folder other than `folderId` holds the file.
bool InOtherMediaFolder(CDB& db, int64_t fileId, int64_t folderId) {
  CDBStatement st(db.Handle(),
                  "SELECT COUNT(*) FROM FilesToFolders JOIN Folders ON Folders.ID=FilesToFolders.FolderID "
                  "WHERE FilesToFolders.FileID=?1 AND FilesToFolders.FolderID<>?2 AND Folders.Type IN (32,33)");
  st.BindInt64(1, fileId);
  st.BindInt64(2, folderId);
  // A query that yields no row counts as held elsewhere, so a database error does not lead
  // DeleteIfGone to delete the file.
  return st.Step() != SQLITE_ROW || st.ColumnInt64(0) > 0;
}

// Devices, pipes and folders are never handed to the media readers.
bool IsRegularOrMissing(const std::string& path) {
  // stat follows symbolic links, so a link to a regular file passes. A path that cannot be
  // examined passes too and is left to the add itself.
  struct stat info {};
  return stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode);
}

}  // namespace

CScanWalker::CScanWalker(bool server, int64_t folderId, const SScanTargets& targets, bool updateMode,
                         const CDBUpdateFolderSettings& settings)
    : CThread(true), m_bServer(server), m_nFolderID(folderId), m_targets(targets), m_bUpdateMode(updateMode),
      m_settings(settings) {}

// The notification ends a pause in PauseUnlessStopping at once instead of after its full time.
void CScanWalker::AskToQuit() {
  std::lock_guard<std::mutex> guard(m_stateLock);
  m_bQuit = true;
  m_quitSet.notify_all();
}

bool CScanWalker::PauseUnlessStopping(std::chrono::milliseconds pause) {
  std::unique_lock<std::mutex> lock(m_stateLock);
  // wait_for returns the flag's value: false after a full pause, which makes this true. With the
  // flag already set it returns without waiting.
  return !m_quitSet.wait_for(lock, pause, [this] { return m_bQuit; });
}

bool CScanWalker::IsStopping() {
  std::lock_guard<std::mutex> guard(m_stateLock);
  return m_bQuit;
}

void CScanWalker::SetQuit() {
  std::lock_guard<std::mutex> guard(m_stateLock);
  m_bQuit = true;
}

void CScanWalker::NoteStoredChange() {
  if (m_bWorkNoted) return;
  CDB* db = CDB::GetDB(m_bServer);
  // Stays false when the row could not be written, so the next stored change tries again.
  m_bWorkNoted = db && db->IsOpen() && CUnfinishedWork(*db).Add(m_nFolderID, CUnfinishedWork::EKind::kWalk);
}

// Has to run before SetQuit: both a request to stop and SetQuit set the same flag, and with it set
// the record is kept.
void CScanWalker::EndWork() {
  if (IsStopping()) return;
  if (CDB* db = CDB::GetDB(m_bServer); db && db->IsOpen())
    CUnfinishedWork(*db).Finish(m_nFolderID, CUnfinishedWork::EKind::kWalk);
}

void CScanWalker::EndOfThread() {
  // The connections belong to the calling thread. A destructor run by another thread must not
  // close that thread's own.
  if (std::this_thread::get_id() != Id()) return;
  CDB::CloseDB(false);
  CDBHelper::CloseDB(false);
}

bool CScanWalker::HandleMediaFile(CDB& db, const std::string& path, int64_t parentId, bool link) {
  const int64_t known = db.GetFileID(path);
  if (known >= 1) {
    // Files found earlier are written before this one's link, which keeps the writes in the order
    // of the walk.
    AddPendingFiles(db);
    if (link && !db.IsFileInFolder(known, parentId)) db.AddFileToFolder(known, parentId);
    if (m_bUpdateMode && m_settings.Setting3) {
      int32_t type = 0, subtype = 0;
      int64_t duration = 0;
      db.GetFileTypeAndDuration(known, type, subtype, duration);
      m_targets.files->AddItem(known, path, type, subtype, duration, true, m_settings);
      if (m_targets.criteria) m_targets.criteria->AddItem(known);
    }
    return false;
  }
  // Past this point `criteria` is not null, which the additions below and the batch in
  // AddPendingFiles rely on.
  if ((m_bUpdateMode && !m_settings.Setting1) || !m_targets.criteria) return false;
  if (!IsRegularOrMissing(path)) {
    LOG_VXMM(LOG_WARNING, "Not a regular file, not added: %s", path.c_str());
    return false;
  }
  m_bChanged = true;
  if (m_bUpdateMode) m_bNewFiles = true;
  // The files waiting go in before a read that is not done yet is waited for.
  if (m_probeAhead && !m_probeAhead->Ready(path)) AddPendingFiles(db);
  std::unique_ptr<SResolvedFile> resolved = m_probeAhead ? m_probeAhead->Take(path) : nullptr;
  if (resolved) {
    // The batch's age runs from its first file and is looked at here as each file joins: with the
    // first at 0 ms, one joining at 250 ms or later writes the batch, as does the 32nd file.
    if (m_pendingAdds.empty()) m_firstPending = std::chrono::steady_clock::now();
    m_pendingAdds.push_back({path, parentId, std::move(resolved)});
    if (m_pendingAdds.size() >= kPendingFiles ||
        std::chrono::steady_clock::now() - m_firstPending >= std::chrono::milliseconds(kPendingMs))
      AddPendingFiles(db);
    return true;
  }
  // No read-ahead result, so the library reads the file itself; the waiting files go in first to
  // keep their order.
  AddPendingFiles(db);
  int32_t type = 0;
  int64_t duration = 0;
  int64_t id = db.AddFile(path, parentId, *m_targets.files, *m_targets.criteria, type, duration, m_settings);
  // Another walk or import may have added the same path meanwhile: link that row.
  if (id <= 0 && (id = db.GetFileID(path)) > 0 && link) db.AddFileToFolder(id, parentId);
  NoteAdded(path, id, db.LastAddUnwritten());
  return true;
}

void CScanWalker::AddPendingFiles(CDB& db) {
  if (m_pendingAdds.empty()) return;
  // The list is moved out and then cleared, since a moved-from vector is not guaranteed to be
  // empty.
  std::vector<SPendingAdd> adds = std::move(m_pendingAdds);
  m_pendingAdds.clear();
  db.AddFiles(adds, *m_targets.files, *m_targets.criteria, m_settings);
  for (SPendingAdd& add : adds) {
    // Another walk or import may have added the same path meanwhile: link that row.
    if (add.id <= 0 && !add.unwritten && (add.id = db.GetFileID(add.path)) > 0)
      db.AddFileToFolder(add.id, add.folderId);
    NoteAdded(add.path, add.id, add.unwritten);
  }
}

void CScanWalker::NoteAdded(const std::string& path, int64_t id, bool unwritten) {
  if (id > 0) NoteStoredChange();
  if (id > 0)
    LOG_VXMM(LOG_INFO, "File added: %s", path.c_str());
  else
    LOG_VXMM(LOG_INFO, "File not added: %s", path.c_str());
  if (id <= 0 && unwritten) m_bUnwritten = true;
}

// m_nStoredProgress starts at -1, so the first count is stored at once. With 5 stored at 0 ms, a 6
// at 100 ms is skipped and a 9 at 260 ms is stored. `force` lifts the time limit but does not
// write an unchanged count again.
void CScanWalker::StoreProgress(CDBHelper& helper, int count, bool force) {
  const auto now = std::chrono::steady_clock::now();
  if (count == m_nStoredProgress) return;
  if (!force && m_nStoredProgress >= 0 && now - m_lastProgress < std::chrono::milliseconds(kProgressPeriodMs)) return;
  helper.SetFolderCurrentCount(m_nFolderID, count);
  m_nStoredProgress = count;
  m_lastProgress = now;
}

void CScanWalker::RaiseUpdateIds() const {
  // The watcher pointer serves only as a switch here; the event itself is raised by index.
  if (m_targets.watcher) vxm::RaiseChangeEvent(vxm::UpdateIdsEvent(m_bServer));
}

void CScanWalker::DeleteIfGone(CDB& db, int64_t fileId, const std::string& path, int64_t folderId) {
  // The disk is asked first, so the database query runs only for files known to be gone.
  if (!ExistsOnDisk(path) && !InOtherMediaFolder(db, fileId, folderId)) db.DeleteFileFromDB(fileId);
}
