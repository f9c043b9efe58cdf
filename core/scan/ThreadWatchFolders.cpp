/*
 * Runs the loop that decides when library folders are walked again. Run first picks up unfinished
 * walks, then makes one pass over the live folders, and after that repeats a scheduled pass and a
 * live pass each time its wait ends by timeout or signal. Both passes do nothing while QueuesBusy
 * says so; the resumed walks go past that check. The walks themselves run on other threads, so a
 * pass merely starts them. The list m_live, shared with callers of Stop and LiveCount, is touched
 * only under m_liveLock.
 */
#include "core/scan/ThreadWatchFolders.h"

#include <algorithm>
#include <chrono>

#include "common/TimeUtils.h"
#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DBHelper.h"
#include "core/db/DBThreadGuard.h"
#include "core/db/UnfinishedWork.h"
#include "core/library/DBItemFolder.h"
#include "core/scan/FolderUpdateSettings.h"
#include "core/scan/ThreadAddFolder.h"
#include "core/scan/ThreadExternalPlaylist.h"
#include "core/scan/ThreadProcessFiles.h"
#include "core/scan/ThreadWatchFoldersLiveFolder.h"
#include "kit/LogManager.h"
#include "platform/InotifyWatcher.h"

namespace {

constexpr int32_t kDiskFolder = 32;
constexpr int32_t kPlaylistFolder = 33;
constexpr int32_t kLiveUpdate = 4;

}  // namespace

CThreadWatchFolders::CThreadWatchFolders(bool server, const SScanTargets& targets, const SWatchTimings& timings)
    : m_bServer(server), m_targets(targets), m_timings(timings), m_inotify(std::make_shared<CInotifyWatcher>()) {}

CThreadWatchFolders::~CThreadWatchFolders() {
  Stop();
  StopAndJoin();
  CDB::CloseDB(false);
  CDBHelper::CloseDB(false);
  CDBConfig::CloseDB(false);
}

int CThreadWatchFolders::Start() {
  LOG_VXMM(LOG_FINEST, "Started folder update thread");
  return CThread::Start();
}

void CThreadWatchFolders::Stop() {
  LOG_VXMM(LOG_FINEST, "Stopped folder update thread");
  // The quit flag goes up before the list is emptied, because ProcessFoldersLive tests it under
  // the same lock before each start; the other way round it could add a live thread that this call
  // no longer stops.
  CThread::Stop();
  {
    std::lock_guard<std::mutex> guard(m_liveLock);
    for (SLive& live : m_live) live.control->Stop();
    m_live.clear();
  }
  // The lock is released by now, since the loop may need it to finish its pass. On the watcher's
  // own thread the wait is left out, as it would wait for itself.
  if (IsRunning() && std::this_thread::get_id() != Id()) Wait();
}

void CThreadWatchFolders::UpdateAll() {
  // ProcessFolders clears the flag only once it gets past its queue and streaming checks, so a
  // request made while those hold it back stays for a later pass.
  m_updateAll.store(true);
  Signal();
}

size_t CThreadWatchFolders::LiveCount() {
  std::lock_guard<std::mutex> guard(m_liveLock);
  return m_live.size();
}

void CThreadWatchFolders::Run() {
  LOG_VXMM(LOG_FINEST, "Running folder update thread");
  ResumeUnfinishedWalks();
  // The first live pass is put off by firstLiveMs unless some live folder still has its first walk
  // to come.
  if (!HasUnwalkedLiveFolder()) WaitForWork(std::chrono::milliseconds(m_timings.firstLiveMs));
  if (!IsQuitting()) ProcessFoldersLive();
  while (!IsQuitting()) {
    CDBThreadGuard::Drop();  // the next pass comes in a minute: none is kept for it
    WaitForWork(std::chrono::milliseconds(m_timings.periodMs));
    if (IsQuitting()) break;
    if (m_periodicLook) m_periodicLook();
    ProcessFolders();
    ProcessFoldersLive();
  }
  LOG_VXMM(LOG_FINEST, "Folder update thread signalled to quit");
}

bool CThreadWatchFolders::HasUnwalkedLiveFolder() {
  CDB* db = CDB::GetDB(m_bServer);
  if (!db || !db->IsOpen()) return false;
  CDB::FolderList folders;
  db->GetFoldersToUpdate(folders, true, false);
  return std::any_of(folders.begin(), folders.end(), [](const auto& folder) { return folder->UpdateLast == 0; });
}

// Failed rows (Status 6) stay until the manager clears them: they hold nothing back.
bool CThreadWatchFolders::QueuesBusy() {
  CDBHelper* helper = CDBHelper::GetDB(m_bServer);
  // A helper that cannot be opened counts as busy: the passes then wait, and ProcessFolders may
  // use its helper without a check of its own. With 0 unprocessed items and 1 folder in progress
  // the sum is 1, so nothing starts.
  return !helper || !helper->IsOpen() ||
         helper->GetUnprocessedItemsCount() + helper->GetProcessingFoldersCount() > 0;
}

void CThreadWatchFolders::ProcessFolders() {
  if (QueuesBusy()) return;
  CDB* db = CDB::GetDB(m_bServer);
  CDBHelper* helper = CDBHelper::GetDB(m_bServer);
  if (!db || !db->IsOpen()) return;
  if (helper->HasStreaming(true)) {
    CDBConfig* config = CDBConfig::GetDB(m_bServer, false);
    if (!config || !config->IsOpen() || !config->GetUpdateFoldersWhileStreaming()) {
      LOG_VXMM(LOG_INFO, "Currently streaming files, so not running folder update");
      return;
    }
    LOG_VXMM(LOG_INFO, "Currently streaming files and running folder update");
  }
  CDB::FolderList folders;
  // Reading and clearing in one step keeps an UpdateAll that arrives later in this pass for the
  // next one.
  db->GetFoldersToUpdate(folders, false, m_updateAll.exchange(false));
  LOG_VXMM(LOG_INFO, "Found %d folders to process", static_cast<int>(folders.size()));
  if (folders.empty()) return;
  const CDBUpdateFolderSettings settings = vxm::ReadFolderUpdateSettings(m_bServer);
  for (const auto& folder : folders) StartUpdate(*folder, settings);
}

void CThreadWatchFolders::StartUpdate(const CDBItemFolder& folder, const CDBUpdateFolderSettings& settings) {
  CScanWalker* thread = nullptr;
  if (folder.Type == kDiskFolder)
    thread = new CThreadAddFolder(folder.Path, folder.FileExtensions, folder.ID, m_bServer, false, m_targets, true,
                                  settings, folder.ProcessSubfolders);
  else if (folder.Type == kPlaylistFolder)
    thread =
        new CThreadExternalPlaylist(folder.Path, folder.ID, m_bServer, m_targets, true, settings, folder.ExtraData);
  // A folder of another type leaves the pointer null and starts nothing. Once started, the thread
  // is not touched here again; only one that failed to start is still ours to delete.
  if (thread && thread->Start() != 0) {
    LOG_VXMM(LOG_SEVERE, "Failed to start folder thread: %s", folder.Path.c_str());
    delete thread;
  }
}

// The files such a walk stored wait in the queues; they are processed once
// the walk has added the rest. With them the live folders never walked to
// their end (a walk stopped before it stored anything), which the queues
// would hold back too.
void CThreadWatchFolders::ResumeUnfinishedWalks() {
  CDB* db = CDB::GetDB(m_bServer);
  if (!db || !db->IsOpen()) return;
  CUnfinishedWork work(*db);
  if (!work.Any()) return;  // the last run ended with its work done
  const CDBUpdateFolderSettings settings = vxm::ReadFolderUpdateSettings(m_bServer);
  // A live folder may be in both lists. Once this loop has started its live thread, the second
  // Resume finds it in m_live and returns, so it is not started twice.
  for (const CUnfinishedWork::SEntry& walk : work.List(CUnfinishedWork::EKind::kWalk))
    Resume(*db, work, walk.id, settings, false);
  CDB::FolderList live;
  db->GetFoldersToUpdate(live, true, false);
  for (const auto& folder : live)
    if (folder->UpdateLast == 0) Resume(*db, work, folder->ID, settings, true);
}

// A live folder's walk is the first of its live thread, which starts now; a
// folder the other program walks is left to it.
void CThreadWatchFolders::Resume(CDB& db, CUnfinishedWork& work, int64_t folderId,
                                 const CDBUpdateFolderSettings& settings, bool neverWalked) {
  std::unique_ptr<CDBItemFolder> folder;
  if (!db.GetItemFolder(folderId, folder, false, nullptr) || !folder ||
      (folder->Type != kDiskFolder && folder->Type != kPlaylistFolder)) {
    work.Finish(folderId, CUnfinishedWork::EKind::kWalk);  // the folder went
    return;
  }
  CDBHelper* helper = CDBHelper::GetDB(m_bServer);
  const bool walked = helper && helper->IsOpen() && helper->IsFolderProcessing(folderId);
  if (walked || m_targets.files->IsAddFolderRunning(folderId)) return;
  std::lock_guard<std::mutex> guard(m_liveLock);
  if (IsLive(folderId)) return;
  LOG_VXMM(LOG_INFO, neverWalked ? "Live folder never walked, walked at once: %s"
                                 : "Walk not finished by the last run, walked again: %s",
           folder->Path.c_str());
  if (folder->Type == kDiskFolder && folder->UpdateType == kLiveUpdate)
    StartLive(*folder);
  else
    StartUpdate(*folder, settings);
}

bool CThreadWatchFolders::IsLive(int64_t folderId) const {
  return std::any_of(m_live.begin(), m_live.end(), [folderId](const SLive& live) { return live.folderId == folderId; });
}

void CThreadWatchFolders::StartLive(const CDBItemFolder& folder) {
  LOG_VXMM(LOG_INFO, "Adding live folder: %s", folder.Path.c_str());
  auto control = std::make_shared<SLiveControl>();
  auto* thread = new CThreadWatchFoldersLiveFolder(m_bServer, folder.ID, m_targets, m_inotify, control, m_timings);
  if (thread->Start() != 0) {
    LOG_VXMM(LOG_SEVERE, "Failed to start live folder thread: %s", folder.Path.c_str());
    delete thread;
    return;
  }
  // Listed only after a good start: a folder whose thread failed to start is not in m_live, so a
  // later live pass tries it again. The control is shared, so stopping it stays valid after the
  // thread has ended.
  m_live.push_back({folder.ID, std::move(control)});
}

void CThreadWatchFolders::ProcessFoldersLive() {
  if (QueuesBusy()) return;
  CDB* db = CDB::GetDB(m_bServer);
  if (!db || !db->IsOpen()) return;
  CDB::FolderList folders;
  db->GetFoldersToUpdate(folders, true, false);
  LOG_VXMM(LOG_INFO, "Found %d live folders to process", static_cast<int>(folders.size()));
  std::vector<int64_t> current;
  std::lock_guard<std::mutex> guard(m_liveLock);
  for (const auto& folder : folders) {
    current.push_back(folder->ID);
    if (!IsLive(folder->ID) && !IsQuitting()) StartLive(*folder);
  }
  WaitForWork(std::chrono::milliseconds(0));  // a wake-up asked for before now is used up
  const auto stale = std::find_if(m_live.begin(), m_live.end(), [&current](const SLive& live) {
    return std::find(current.begin(), current.end(), live.folderId) == current.end();
  });
  if (stale == m_live.end()) return;
  // At most one live thread is stopped per pass, and the signal below makes the next pass follow
  // without the usual wait. If A, B and C have live threads and only A is still live, this pass
  // stops B, the next one C, and a third finds none stale and sends no signal.
  stale->control->Stop();
  m_live.erase(stale);
  Signal();
}
