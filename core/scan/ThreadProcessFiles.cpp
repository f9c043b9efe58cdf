#include "core/scan/ThreadProcessFiles.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include "core/db/DB.h"
#include "core/db/DBBusyWait.h"
#include "core/db/DBHelper.h"
#include "core/db/DBStoreCheck.h"
#include "core/db/DBThreadGuard.h"
#include "core/db/DBWriteTransaction.h"
#include "core/db/UnfinishedWork.h"
#include "core/info/FFmpegHelper.h"
#include "core/scan/FolderWalker.h"
#include "core/scan/ThreadProcessFile.h"
#include "kit/LogManager.h"
#include "platform/HeapMemory.h"
#include "platform/LoadedLibraries.h"

namespace {

constexpr size_t kMaxKeptTags = 50000;

// Keeps `value` for `itemId`; the other program's files are never taken, so
// past a bound all are dropped (their files are read again if they come back).
template <typename Map, typename Value>
void Keep(Map& kept, int64_t itemId, Value value) {
  if (kept.size() >= kMaxKeptTags) kept.clear();
  kept.insert_or_assign(itemId, std::move(value));
}

template <typename Map>
std::optional<typename Map::mapped_type> Take(Map& kept, int64_t itemId) {
  const auto found = kept.find(itemId);
  if (found == kept.end()) return std::nullopt;
  std::optional<typename Map::mapped_type> value(std::move(found->second));
  kept.erase(found);
  return value;
}

int ProcessingStatus(int itemType) {
  switch (itemType) {
    case 11: return 2;
    case 10: return 3;
    case 12: return 4;
    default: return 0;
  }
}

}  // namespace

CThreadProcessFiles::CThreadProcessFiles(bool server, CTranscoder* scheduler, CDevices* devices,
                                         std::chrono::milliseconds stopWait)
    : m_bServer(server), m_pScheduler(scheduler), m_pDevices(devices), m_stopWait(stopWait) {}

CThreadProcessFiles::~CThreadProcessFiles() {
  {
    std::lock_guard<std::mutex> guard(m_queueLock);
    if (!m_pendingFolders.empty())
      LOG_VXMM(LOG_INFO, "Not all folders were flushed! Left: %d", static_cast<int>(m_pendingFolders.size()));
    if (!m_pendingItems.empty())
      LOG_VXMM(LOG_INFO, "Not all items were flushed! Left: %d", static_cast<int>(m_pendingItems.size()));
  }
  if (!IsRunning()) {
    const CDBBusyWait::CFinalWrites last;
    FlushQueues();  // a running thread flushes in its last pass
  }
  StopAll();
  std::lock_guard<std::mutex> guard(m_queueLock);
  if (!m_pendingFolders.empty())
    LOG_VXMM(LOG_SEVERE, "Not all folders were flushed! Left: %d", static_cast<int>(m_pendingFolders.size()));
  if (!m_pendingItems.empty())
    LOG_VXMM(LOG_SEVERE, "Not all items were flushed! Left: %d", static_cast<int>(m_pendingItems.size()));
}

// Walks and imports listed after the thread's stop pass (or of a queue never
// started) still hold this queue: they go first. Processing threads are only
// started by the queue thread, which stopped them in its last pass.
bool CThreadProcessFiles::StopAll() {
  LOG_VXMM(LOG_FINEST, "Stopped file queue thread");
  StopAndJoin();
  const bool playlists = StopWalkers(m_playlists);
  const bool folders = StopWalkers(m_addFolders);
  return playlists && folders && ProcessingThreadCount() == 0;
}

std::chrono::steady_clock::time_point CThreadProcessFiles::StopDeadline() {
  std::call_once(m_stopBegun, [this] { m_stopBy = std::chrono::steady_clock::now() + m_stopWait; });
  return m_stopBy;
}

int CThreadProcessFiles::Start() {
  LOG_VXMM(LOG_FINEST, "Started file queue thread");
  return CThread::Start();
}

void CThreadProcessFiles::AddItem(int64_t itemId, std::string path, int itemType, int itemSubtype,
                                  int64_t duration, bool maintain, const CDBUpdateFolderSettings& settings) {
  auto item = std::make_unique<CDBItemToProcess>();
  item->ItemID = itemId;
  item->Path = std::move(path);
  item->ItemType = itemType;
  item->ItemSubtype = itemSubtype;
  item->Duration = duration;
  item->IsMaintain = maintain;
  item->SetSettings(settings);
  std::lock_guard<std::mutex> guard(m_queueLock);
  LOG_VXMM(LOG_FINER, "Adding item (%d) to processing queue: %lld: %s", itemType, static_cast<long long>(itemId),
           item->Path.c_str());
  m_pendingItems.push_back(std::move(item));
  Signal();
}

void CThreadProcessFiles::KeepProbedTags(int64_t itemId, ContainerTags tags) {
  std::lock_guard<std::mutex> guard(m_tagsLock);
  Keep(m_probedTags, itemId, std::move(tags));
}

std::optional<ContainerTags> CThreadProcessFiles::TakeProbedTags(int64_t itemId) {
  std::lock_guard<std::mutex> guard(m_tagsLock);
  return Take(m_probedTags, itemId);
}

void CThreadProcessFiles::KeepGrabSource(int64_t itemId, CGrabSource source) {
  std::lock_guard<std::mutex> guard(m_tagsLock);
  Keep(m_grabSources, itemId, std::move(source));
}

std::optional<CGrabSource> CThreadProcessFiles::TakeGrabSource(int64_t itemId) {
  std::lock_guard<std::mutex> guard(m_tagsLock);
  return Take(m_grabSources, itemId);
}

void CThreadProcessFiles::AddFolder(int64_t folderId, std::string path, int actionType) {
  std::lock_guard<std::mutex> guard(m_queueLock);
  LOG_VXMM(LOG_FINER, "Adding folder to processing queue: %lld: %s", static_cast<long long>(folderId), path.c_str());
  CDBHelper* helper = CDBHelper::GetDB(m_bServer);
  const bool queued = std::any_of(m_pendingFolders.begin(), m_pendingFolders.end(),
                                  [folderId](const auto& folder) { return folder->FolderID == folderId; });
  if (queued || (helper && helper->IsOpen() && helper->IsFolderProcessing(folderId))) {
    LOG_VXMM(LOG_INFO, "Folder is already in database queue: %lld", static_cast<long long>(folderId));
    return;
  }
  auto folder = std::make_unique<CDBProcessingFolder>();
  folder->FolderID = folderId;
  folder->Path = std::move(path);
  folder->FileOrigin = m_bServer ? CDBHelper::kOriginServer : CDBHelper::kOriginManager;
  folder->ActionType = actionType;
  m_pendingFolders.push_back(std::move(folder));
  Signal();
}

void CThreadProcessFiles::KeepClosingWrite(int64_t itemId, int status) {
  std::lock_guard<std::mutex> guard(m_queueLock);
  m_closings.emplace_back(itemId, status);
  Signal();
}

void CThreadProcessFiles::EndFolder(int64_t folderId) {
  std::lock_guard<std::mutex> guard(m_queueLock);
  const size_t pending = std::erase_if(m_pendingFolders, [folderId](const auto& folder) {
    return folder->FolderID == folderId;
  });
  if (pending > 0) return;
  CDBHelper* helper = CDBHelper::GetDB(m_bServer);
  const CDBQuietFailures quiet(m_flushFailed);  // while the queue's writes fail, the outage is logged
  if (helper && helper->IsOpen() && helper->DeleteProcessedFolder(folderId)) return;
  m_foldersDone.push_back(folderId);
  Signal();
}

size_t CThreadProcessFiles::PendingCount() {
  std::lock_guard<std::mutex> guard(m_queueLock);
  return m_pendingItems.size() + m_pendingFolders.size() + m_closings.size() + m_foldersDone.size();
}

CThreadProcessFiles::ItemList CThreadProcessFiles::TakePending() {
  ItemList items;
  std::lock_guard<std::mutex> guard(m_queueLock);
  items.swap(m_pendingItems);
  return items;
}

// Folders first, then items, in list order, then the closing writes kept, in
// one transaction per pass. What a write could not store (a full disk, a lock
// held too long) is kept for a later pass; while the writes keep failing
// their lines go out at level FINER (the outage was logged once).
bool CThreadProcessFiles::FlushQueues() {
  std::vector<int64_t> finished;
  const bool written = FlushPending(finished);
  if (finished.empty()) return written;
  // Their processing ends now (outside the queue's lock: a caller may hold the library's).
  if (CDB* db = CDB::GetDB(m_bServer); db && db->IsOpen()) {
    CUnfinishedWork work(*db);
    for (int64_t itemId : finished) work.Finish(itemId, CUnfinishedWork::EKind::kProcessing);
  }
  return written;
}

bool CThreadProcessFiles::FlushPending(std::vector<int64_t>& finished) {
  std::lock_guard<std::mutex> guard(m_queueLock);
  if (m_pendingFolders.empty() && m_pendingItems.empty() && m_closings.empty() && m_foldersDone.empty()) return true;
  CDBHelper* helper = CDBHelper::GetDB(m_bServer);
  if (!helper || !helper->IsOpen()) return false;
  const CDBQuietFailures quiet(m_flushFailed);
  const CDBStoreCheck check;
  CDBWriteTransaction transaction(helper->Handle(), "flush");
  bool stored = transaction.IsOpen();
  for (size_t i = 0; stored && i < m_pendingFolders.size(); ++i)
    stored = helper->AddItemToProcessed(*m_pendingFolders[i]);
  for (size_t i = 0; stored && i < m_pendingItems.size(); ++i)
    stored = helper->AddItemToProcessed(*m_pendingItems[i]);
  for (size_t i = 0; stored && i < m_closings.size(); ++i) {
    const auto [itemId, status] = m_closings[i];
    stored = status == kDeleteRow ? helper->DeleteProcessedFile(itemId)
                                  : helper->SetFileProcessed(itemId, std::string(), 0, status);
  }
  for (size_t i = 0; stored && i < m_foldersDone.size(); ++i) stored = helper->DeleteProcessedFolder(m_foldersDone[i]);
  m_flushFailed = !stored || !check.Stored() || !transaction.Commit();
  if (m_flushFailed) return false;
  m_videosWaiting = m_videosWaiting || !m_pendingItems.empty();
  for (const auto& [itemId, status] : m_closings)
    if (status != 0) finished.push_back(itemId);
  m_pendingFolders.clear();
  m_pendingItems.clear();
  m_closings.clear();
  m_foldersDone.clear();
  return true;
}

void CThreadProcessFiles::Run() {
  LOG_VXMM(LOG_FINEST, "Running file queue thread");
  CDBHelper* helper = CDBHelper::GetDB(m_bServer);
  const bool open = helper && helper->IsOpen();
  bool waiting = open && helper->HasUnprocessedItems();
  bool blocked = false;
  bool worked = false;   // since the last pass ended
  bool settling = false;  // a pass ended: its memory goes back once the queue stays idle
  std::chrono::steady_clock::time_point settled;  // ... from then on, however often it is woken
  bool unwritten = false;
  while (!IsQuitting()) {
    if (!waiting && !unwritten) {
      CDBThreadGuard::GiveBack();  // idle: no connection held while waiting
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(settled - std::chrono::steady_clock::now());
      if (!settling) {
        WaitForWork(std::chrono::milliseconds(-1));
      } else if (left.count() <= 0 || !WaitForWork(left)) {
        vxm::DropReadOnlyLibraryPages();
        {
          std::lock_guard<std::mutex> guard(m_keepLock);
          m_frameKeeps.clear();
        }
        vxm::GiveBackFreeHeap();
        settling = false;
      }
    } else if (blocked || unwritten) {
      WaitForWork(std::chrono::milliseconds(kRetryPauseMs));
    }
    helper = open ? CDBHelper::GetDB(m_bServer) : nullptr;
    const bool written = FlushQueues();
    if (!written && !unwritten)
      LOG_VXMM(LOG_WARNING, "File queue not written; kept and tried again every %d ms", kRetryPauseMs);
    unwritten = !written;
    waiting = helper && helper->IsOpen() && helper->HasUnprocessedItems();
    blocked = !(waiting && !IsQuitting() && ProcessFiles(*helper));
    worked = worked || !blocked;
    // The last file thread of a pass has ended (each one's end wakes this loop).
    if (worked && !waiting && ProcessingThreadCount() == 0) {
      if (m_passEnded) m_passEnded();
      settling = true;
      settled = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSettleMs);
      worked = false;
    }
  }
  FlushQueues();
  LOG_VXMM(LOG_FINEST, "File queue thread signalled to quit");
  StopDeadline();  // walks, imports and processing threads leave within one wait
  StopWalkers(m_playlists);
  StopWalkers(m_addFolders);
  StopProcessFilesThreads();
  LOG_VXMM(LOG_FINEST, "File queue thread after stopping folder and file threads");
  CDB::CloseDB(false);
  CDBHelper::CloseDB(false);
}

// The limits are read and the row claimed in one write transaction, so that
// they hold across both programs. In a storage outage one file at a time is
// tried, after the outage's pause.
bool CThreadProcessFiles::ProcessFiles(CDBHelper& helper) {
  if (IsQuitting()) return false;
  int64_t fileCount = 0, currentCount = 0;
  helper.GetProcessingFoldersTotals(fileCount, currentCount);
  if (currentCount > 0) return false;
  const CStorageOutage::EStart start = m_outage.MayStart();
  if (start == CStorageOutage::EStart::kNo) return false;
  std::unique_ptr<CDBItemToProcess> item;
  int status = 0;
  {
    const CDBQuietFailures quiet(start == CStorageOutage::EStart::kProbe);
    const CDBStoreCheck check;
    const auto notClaimed = [&] {
      m_outage.Ended(start, check.OutOfStorage() ? CStorageOutage::EResult::kFailed : CStorageOutage::EResult::kNothing);
      return false;
    };
    CDBWriteTransaction transaction(helper.Handle(), "claim");
    if (!transaction.IsOpen()) return notClaimed();
    int64_t videos = 0, music = 0, pictures = 0;
    helper.GetItemsToProcessCounts(videos, music, pictures);
    if (videos + music + pictures >= kMaxRunning) return notClaimed();
    // Videos at their limit let the other files pass them.
    const bool skipVideos = videos >= kMaxVideos, videoFirst = !skipVideos && m_videosWaiting;
    if (!helper.GetNextFileToProcess(item, helper.Origin(), skipVideos, videoFirst) || !item) return notClaimed();
    if (videoFirst && item->ItemType != 11) m_videosWaiting = false;
    status = ProcessingStatus(item->ItemType);
    if (!helper.SetFileProcessed(item->ItemID, std::string(), 0, status) || !check.Stored() || !transaction.Commit())
      return notClaimed();
  }
  auto* thread =
      new CThreadProcessFile(m_bServer, item->ItemID, status, *this, *item, m_pScheduler, m_pDevices, start);
  if (thread->Start() != 0) {
    LOG_VXMM(LOG_SEVERE, "Failed to start file processing thread!");
    delete thread;
    m_outage.Ended(start, CStorageOutage::EResult::kNothing);
    return false;
  }
  return true;
}

std::unique_ptr<CFrameKeep> CThreadProcessFiles::BorrowFrameKeep() {
  std::lock_guard<std::mutex> guard(m_keepLock);
  if (m_frameKeeps.empty()) return std::make_unique<CFrameKeep>();
  std::unique_ptr<CFrameKeep> keep = std::move(m_frameKeeps.back());
  m_frameKeeps.pop_back();
  return keep;
}

void CThreadProcessFiles::GiveBackFrameKeep(std::unique_ptr<CFrameKeep> keep) {
  if (keep) keep->Frames().Shrink();
  std::lock_guard<std::mutex> guard(m_keepLock);
  if (keep && m_frameKeeps.size() < static_cast<size_t>(kMaxVideos)) m_frameKeeps.push_back(std::move(keep));
}

void CThreadProcessFiles::AddFileThread(CThreadProcessFile* thread) {
  std::lock_guard<std::mutex> guard(m_processingLock);
  m_processing.push_back(thread);
}

size_t CThreadProcessFiles::ProcessingThreadCount() {
  std::lock_guard<std::mutex> guard(m_processingLock);
  return m_processing.size();
}

// Signals under the lock: once the list is seen empty the queue may go.
void CThreadProcessFiles::RemoveFileThread(CThreadProcessFile* thread) {
  std::lock_guard<std::mutex> guard(m_processingLock);
  m_processing.erase(std::remove(m_processing.begin(), m_processing.end(), thread), m_processing.end());
  m_processingLeft.notify_all();
  Signal();
}

// A stopped thread ends its file's frame decoding and ffmpeg runs and leaves
// soon; one blocked in the kernel (a file on a dead network mount) may never
// leave, and is left behind at the stop's deadline.
bool CThreadProcessFiles::StopProcessFilesThreads() {
  LOG_VXMM(LOG_FINEST, "Starting to stop file processing threads");
  std::unique_lock<std::mutex> lock(m_processingLock);
  for (CThreadProcessFile* thread : m_processing) thread->Stop();
  const bool ended = m_processingLeft.wait_until(lock, StopDeadline(), [this] { return m_processing.empty(); });
  if (!ended && !m_processingAbandoned) {
    m_processingAbandoned = true;
    LOG_VXMM(LOG_SEVERE,
             "%d file processing threads did not end within %lld ms (blocked in the file system?); stopping without them",
             static_cast<int>(m_processing.size()), static_cast<long long>(m_stopWait.count()));
  }
  LOG_VXMM(LOG_FINEST, "Ended stopping file processing threads");
  return ended;
}

void CThreadProcessFiles::AddAddFolderThread(IFolderWalker* walker) { Add(m_addFolders, walker); }

// The files a walk queued wait for its end (their folder's row), which wakes the queue.
void CThreadProcessFiles::RemoveAddFolderThread(IFolderWalker* walker) {
  Remove(m_addFolders, walker);
  Signal();
}

void CThreadProcessFiles::AddExternalPlaylistThread(IFolderWalker* walker) { Add(m_playlists, walker); }

void CThreadProcessFiles::RemoveExternalPlaylistThread(IFolderWalker* walker) { Remove(m_playlists, walker); }

void CThreadProcessFiles::Add(SWalkerList& list, IFolderWalker* walker) {
  std::lock_guard<std::mutex> guard(list.lock);
  list.walkers.push_back(walker);
  if (list.stopping) walker->AskToQuit();
}

// Notified under the lock: the stop pass may end the queue once the list is empty.
void CThreadProcessFiles::Remove(SWalkerList& list, IFolderWalker* walker) {
  std::lock_guard<std::mutex> guard(list.lock);
  list.walkers.erase(std::remove(list.walkers.begin(), list.walkers.end(), walker), list.walkers.end());
  list.left.notify_all();
}

bool CThreadProcessFiles::IsAddFolderRunning(int64_t folderId) {
  std::lock_guard<std::mutex> guard(m_addFolders.lock);
  return std::any_of(m_addFolders.walkers.begin(), m_addFolders.walkers.end(),
                     [folderId](IFolderWalker* walker) { return walker->WalkedFolderID() == folderId; });
}

void CThreadProcessFiles::RepeatAddFolder(int64_t folderId) {
  std::lock_guard<std::mutex> guard(m_addFolders.lock);
  for (IFolderWalker* walker : m_addFolders.walkers)
    if (walker->WalkedFolderID() == folderId) walker->SetRepeat();
}

bool CThreadProcessFiles::StopAddFolderThreads(int64_t folderId, std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(m_addFolders.lock);
  const auto walksFolder = [folderId](IFolderWalker* walker) { return walker->WalkedFolderID() == folderId; };
  for (IFolderWalker* walker : m_addFolders.walkers)
    if (walksFolder(walker)) walker->AskToQuit();
  return m_addFolders.left.wait_for(lock, limit, [this, &walksFolder] {
    return std::none_of(m_addFolders.walkers.begin(), m_addFolders.walkers.end(), walksFolder);
  });
}

// Every walker is asked first, so they leave side by side; the queue then
// waits until each has removed itself (a walker still running uses the queue,
// which may not go before it), up to the stop's deadline: a walk blocked in
// the kernel (a dead network mount) may never reach its next entry. Once
// given up, a later stop pass does not wait again.
bool CThreadProcessFiles::StopWalkers(SWalkerList& list) {
  const auto deadline = StopDeadline();
  std::unique_lock<std::mutex> lock(list.lock);
  list.stopping = true;
  for (IFolderWalker* walker : list.walkers) walker->AskToQuit();
  const auto empty = [&list] { return list.walkers.empty(); };
  if (list.abandoned || list.left.wait_until(lock, deadline, empty)) return empty();
  list.abandoned = true;
  LOG_VXMM(LOG_SEVERE, "%d folder threads did not end within %lld ms (blocked in the file system?); stopping without them",
           static_cast<int>(list.walkers.size()), static_cast<long long>(m_stopWait.count()));
  return false;
}
