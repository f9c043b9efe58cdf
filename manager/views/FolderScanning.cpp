/*
 * Starts the walks and playlist imports as threads that nobody waits for. Each start method first
 * checks that the queues it needs exist, then hands a new thread object to Launch. The queues are
 * borrowed, so they must outlive the threads started here.
 */
#include "manager/views/FolderScanning.h"

#include "core/scan/ThreadAddFolder.h"
#include "core/scan/ThreadExternalPlaylist.h"
#include "core/scan/ThreadWatchMutex.h"
#include "kit/LogManager.h"

namespace {

// The thread deletes itself when its run ends; one that does not start is ours to delete.
void Launch(CScanWalker* thread) {
  // After a successful start the pointer must not be used again, since the thread may already have
  // deleted itself.
  if (thread->Start() != 0) {
    LOG_VXMM(LOG_SEVERE, "Folder thread did not start");
    delete thread;
  }
}

}  // namespace

void CFolderScanning::StartAddFolder(const std::string& paths, const std::string& extensions, int64_t folderId,
                                     bool countOnly, bool update, const CDBUpdateFolderSettings& settings,
                                     bool processSubfolders) {
  // Counting needs only the file queue; adding needs the criteria queue as well.
  if (!m_targets.files || (!countOnly && !m_targets.criteria)) return;
  SScanTargets targets = m_targets;
  // A counting walk is given the file queue and none of the other targets.
  if (countOnly) targets = SScanTargets{m_targets.files, nullptr, nullptr, nullptr};
  Launch(new CThreadAddFolder(paths, extensions, folderId, false, countOnly, targets, update, settings,
                              processSubfolders));
}

void CFolderScanning::StartExternalPlaylist(const std::string& path, int64_t folderId, bool update,
                                            const CDBUpdateFolderSettings& settings, int codePage) {
  if (!m_targets.files || !m_targets.criteria) return;
  Launch(new CThreadExternalPlaylist(path, folderId, false, m_targets, update, settings, codePage));
}

// Uses none of the queues, so it works on a default-made object too.
void CFolderScanning::TriggerUpdateIds() { CThreadWatchMutex::TriggerMutex(7); }
