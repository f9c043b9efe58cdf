/*
 * Keeps one live folder current from a thread of its own. Run starts a first walk, subscribes each
 * path of the folder and then sleeps until the shared control wakes it; OnChange decides whether
 * the wake leads to a new walk. Walks run on separate threads, so the loop can see the next change
 * while one is still going. The control is also held by the folder watcher, whose stop ends every
 * wait here.
 */
#include "core/scan/ThreadWatchFoldersLiveFolder.h"

#include <algorithm>
#include <random>

#include "common/StringUtils.h"
#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DBHelper.h"
#include "core/db/DBThreadGuard.h"
#include "core/library/DBItemFolder.h"
#include "core/scan/FolderUpdateSettings.h"
#include "core/scan/ThreadAddFolder.h"
#include "core/scan/ThreadProcessFiles.h"
#include "kit/LogManager.h"
#include "platform/InotifyWatcher.h"

CThreadWatchFoldersLiveFolder::CThreadWatchFoldersLiveFolder(bool server, int64_t folderId,
                                                             const SScanTargets& targets,
                                                             std::shared_ptr<CInotifyWatcher> inotify,
                                                             std::shared_ptr<SLiveControl> control,
                                                             const SWatchTimings& timings)
    : CThread(true), m_bServer(server), m_nFolderID(folderId), m_targets(targets), m_inotify(std::move(inotify)),
      m_control(std::move(control)), m_timings(timings) {}

CThreadWatchFoldersLiveFolder::~CThreadWatchFoldersLiveFolder() {
  Unwatch();
  // When Start failed, the creator deletes the object on its own thread, whose connections must
  // stay open; they are closed only when the live thread itself gets here.
  if (std::this_thread::get_id() == Id()) {
    CDB::CloseDB(false);
    CDBHelper::CloseDB(false);
    CDBConfig::CloseDB(false);
  }
}

int CThreadWatchFoldersLiveFolder::Start() {
  LOG_VXMM(LOG_FINEST, "Started live folder update thread");
  return CThread::Start();
}

void CThreadWatchFoldersLiveFolder::Run() {
  LOG_VXMM(LOG_FINEST, "Running live folder update thread");
  std::unique_ptr<CDBItemFolder> folder;
  CDB* db = CDB::GetDB(m_bServer);
  if (!db || !db->IsOpen() || !db->GetItemFolder(m_nFolderID, folder, false, nullptr) || !folder) {
    LOG_VXMM(LOG_SEVERE, "Folder not found: %lld", static_cast<long long>(m_nFolderID));
    CDBThreadGuard::GiveBack();
    // The thread stays until it is stopped instead of ending, and its entry stays in the watcher's
    // list, so no second thread is started for the folder.
    m_control->quitEvent.Wait();
    LOG_VXMM(LOG_FINEST, "Live folder update thread signalled to quit");
    return;
  }
  m_settings = vxm::ReadFolderUpdateSettings(m_bServer);
  LOG_VXMM(LOG_INFO, "Starting to check: %s", folder->Path.c_str());
  StartWalk(*folder);
  LOG_VXMM(LOG_INFO, "Watching: %s", folder->Path.c_str());
  const std::vector<std::string> paths = vxm::Split(folder->Path, '|');
  int retryMs = m_timings.retryFirstMs;
  bool watched = false, loggedRetry = false, loggedFallback = false;
  while (!m_control->quit) {
    CDBThreadGuard::GiveBack();  // idle: no connection held while waiting
    if (!watched && !m_bDegraded && !(watched = Watch(paths))) {
      if (!loggedRetry) LOG_VXMM(LOG_WARNING, "Unable to watch, trying again: %s", folder->Path.c_str());
      loggedRetry = true;
      if (!Sleep(retryMs)) break;
      // The pause doubles up to the cap: with a first pause of 1000 ms and a cap of 5000 the
      // pauses are 1000, 2000, 4000, 5000 and then 5000 again.
      retryMs = std::min(retryMs * 2, m_timings.retryMaxMs);
      continue;
    }
    // Nothing clears the flag, so once watches have run out the thread keeps to timed walks until
    // it is stopped.
    if (m_bDegraded) {
      if (!loggedFallback)
        LOG_VXMM(LOG_WARNING, "Out of folder watches, walking every %d s instead: %s", m_timings.fallbackMs / 1000,
                 folder->Path.c_str());
      loggedFallback = true;
      if (!Sleep(m_timings.fallbackMs)) break;
      OnChange(*folder);
      continue;
    }
    m_control->wake.Wait();
    if (m_control->quit) {
      LOG_VXMM(LOG_INFO, "Signalled to quit: %s", folder->Path.c_str());
      break;
    }
    LOG_VXMM(LOG_INFO, "Change detected: %lld, %s", static_cast<long long>(m_nFolderID), folder->Path.c_str());
    OnChange(*folder);
    for (int id : m_subscriptions) {
      if (m_inotify->IsDegraded(id)) m_bDegraded = true;
      if (!m_inotify->IsWatching(id)) watched = false;
    }
    // One lost path drops all subscriptions, because Watch compares their number with the number
    // of paths: with one of two left over, subscribing both again would give 3 against 2 and fail.
    if (!watched) {
      Unwatch();
      retryMs = m_timings.retryFirstMs;
    }
  }
  LOG_VXMM(LOG_INFO, "Stopped watching: %s", folder->Path.c_str());
  Unwatch();
  LOG_VXMM(LOG_FINEST, "Live folder update thread signalled to quit");
}

bool CThreadWatchFoldersLiveFolder::Watch(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    CInotifyWatcher::EStatus status = CInotifyWatcher::EStatus::kFailed;
    const int id = m_inotify->Subscribe(path, &m_control->wake, status);
    if (status == CInotifyWatcher::EStatus::kNoSpace) m_bDegraded = true;
    if (id > 0) m_subscriptions.push_back(id);
  }
  if (m_subscriptions.size() == paths.size()) return true;
  Unwatch();
  return false;
}

void CThreadWatchFoldersLiveFolder::Unwatch() {
  for (int id : m_subscriptions) m_inotify->Unsubscribe(id);
  m_subscriptions.clear();
}

int CThreadWatchFoldersLiveFolder::SettleMs() {
  static thread_local std::minstd_rand random(std::random_device{}());
  // Gives settleMinMs up to settleMinMs + settleSpanMs - 1; a span of 0 skips the remainder, which
  // would divide by zero. With 2000 and 3000, a draw of 7500 leaves 1500 and gives 3500 ms.
  return m_timings.settleMinMs + (m_timings.settleSpanMs > 0 ? static_cast<int>(random() % m_timings.settleSpanMs) : 0);
}

void CThreadWatchFoldersLiveFolder::OnChange(const CDBItemFolder& folder) {
  if (m_targets.files->IsAddFolderRunning(m_nFolderID)) {
    LOG_VXMM(LOG_INFO, "Folder %lld is already being processed", static_cast<long long>(m_nFolderID));
    m_targets.files->RepeatAddFolder(m_nFolderID);
    return;
  }
  CDBHelper* helper = CDBHelper::GetDB(m_bServer);
  if (helper && helper->IsOpen() && helper->IsFolderProcessing(m_nFolderID)) {
    LOG_VXMM(LOG_INFO, "Folder %lld is already being processed by another instance",
             static_cast<long long>(m_nFolderID));
    return;
  }
  if (!Sleep(SettleMs())) return;
  // Changes until now are covered by the walk about to start.
  m_control->wake.Reset();
  // The reset may have wiped the wake-up of a stop. Stop sets quit before it sets the events, so
  // this test and the loop's condition still see it.
  if (m_control->quit) return;
  StartWalk(folder);
}

void CThreadWatchFoldersLiveFolder::StartWalk(const CDBItemFolder& folder) {
  auto* walk = new CThreadAddFolder(folder.Path, folder.FileExtensions, folder.ID, m_bServer, false, m_targets, true,
                                    m_settings, folder.ProcessSubfolders);
  if (walk->Start() != 0) {
    LOG_VXMM(LOG_SEVERE, "Failed to start folder thread: %s", folder.Path.c_str());
    delete walk;
  }
}
