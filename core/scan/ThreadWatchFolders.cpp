#include "core/scan/ThreadWatchFolders.h"

#include <algorithm>
#include <chrono>

#include "common/TimeUtils.h"
#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DBHelper.h"
#include "core/db/DBThreadGuard.h"
#include "core/library/DBItemFolder.h"
#include "core/scan/FolderUpdateSettings.h"
#include "core/scan/ThreadAddFolder.h"
#include "core/scan/ThreadExternalPlaylist.h"
#include "core/scan/ThreadWatchFoldersLiveFolder.h"
#include "kit/LogManager.h"
#include "platform/InotifyWatcher.h"

namespace {

constexpr int32_t kDiskFolder = 32;
constexpr int32_t kPlaylistFolder = 33;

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
  CThread::Stop();
  {
    std::lock_guard<std::mutex> guard(m_liveLock);
    for (SLive& live : m_live) live.control->Stop();
    m_live.clear();
  }
  if (IsRunning() && std::this_thread::get_id() != Id()) Wait();
}

void CThreadWatchFolders::UpdateAll() {
  m_updateAll.store(true);
  Signal();
}

size_t CThreadWatchFolders::LiveCount() {
  std::lock_guard<std::mutex> guard(m_liveLock);
  return m_live.size();
}

void CThreadWatchFolders::Run() {
  LOG_VXMM(LOG_FINEST, "Running folder update thread");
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
  db->GetFoldersToUpdate(folders, false, m_updateAll.exchange(false));
  LOG_VXMM(LOG_INFO, "Found %d folders to process", static_cast<int>(folders.size()));
  if (folders.empty()) return;
  const CDBUpdateFolderSettings settings = vxm::ReadFolderUpdateSettings(m_bServer);
  for (const auto& folder : folders) {
    CScanWalker* thread = nullptr;
    if (folder->Type == kDiskFolder)
      thread = new CThreadAddFolder(folder->Path, folder->FileExtensions, folder->ID, m_bServer, false, m_targets,
                                    true, settings, folder->ProcessSubfolders);
    else if (folder->Type == kPlaylistFolder)
      thread = new CThreadExternalPlaylist(folder->Path, folder->ID, m_bServer, m_targets, true, settings,
                                           folder->ExtraData);
    if (thread && thread->Start() != 0) {
      LOG_VXMM(LOG_SEVERE, "Failed to start folder thread: %s", folder->Path.c_str());
      delete thread;
    }
  }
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
    const bool running = std::any_of(m_live.begin(), m_live.end(),
                                     [&folder](const SLive& live) { return live.folderId == folder->ID; });
    if (running || IsQuitting()) continue;
    LOG_VXMM(LOG_INFO, "Adding live folder: %s", folder->Path.c_str());
    auto control = std::make_shared<SLiveControl>();
    auto* thread = new CThreadWatchFoldersLiveFolder(m_bServer, folder->ID, m_targets, m_inotify, control, m_timings);
    if (thread->Start() != 0) {
      LOG_VXMM(LOG_SEVERE, "Failed to start live folder thread: %s", folder->Path.c_str());
      delete thread;
      continue;
    }
    m_live.push_back({folder->ID, std::move(control)});
  }
  WaitForWork(std::chrono::milliseconds(0));  // a wake-up asked for before now is used up
  const auto stale = std::find_if(m_live.begin(), m_live.end(), [&current](const SLive& live) {
    return std::find(current.begin(), current.end(), live.folderId) == current.end();
  });
  if (stale == m_live.end()) return;
  stale->control->Stop();
  m_live.erase(stale);
  Signal();
}
