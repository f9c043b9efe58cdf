#pragma once
// The common part of the detached threads that bring one library folder in
// line with the disk: a folder walk and a playlist import. It carries the
// quit flag (under its own lock) that the file queue's stop sets, the repeat
// flag, and the handling of one media file found.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "core/db/DBUpdateFolderSettings.h"
#include "core/library/ResolvedFile.h"
#include "core/scan/FolderWalker.h"
#include "kit/Thread.h"

class CDB;
class CDBHelper;
class CProbeAhead;
class CThreadProcessCriteria;
class CThreadProcessFiles;
class CThreadProcessFolders;
class CThreadWatchMutex;

// The queues and options a walk or import hands on with every file.
struct SScanTargets {
  CThreadProcessFiles* files = nullptr;       // required
  CThreadProcessFolders* folders = nullptr;   // may be null
  CThreadProcessCriteria* criteria = nullptr; // null only for a count
  CThreadWatchMutex* watcher = nullptr;       // null: no change event is raised
};

class CScanWalker : public CThread, public IFolderWalker {
public:
  CScanWalker(bool server, int64_t folderId, const SScanTargets& targets, bool updateMode,
              const CDBUpdateFolderSettings& settings);

  int64_t WalkedFolderID() const override { return m_nFolderID; }
  void SetRepeat() override { m_bRepeat = true; }
  void AskToQuit() override;
  bool IsStopping();

protected:
  // Sets the quit flag at the end of the run.
  void SetQuit();
  // The folder's walk is kept as unfinished work from its first stored change
  // until it ends without being asked to stop: a killed or stopped program
  // walks it again at its next start.
  void NoteStoredChange();
  void EndWork();
  // Waits up to `pause` unless asked to quit; true when not stopping.
  bool PauseUnlessStopping(std::chrono::milliseconds pause);
  // Releases this thread's connections (destructors, before leaving the queue's list).
  void EndOfThread();
  // A media file at `path` found in library folder `parentId`: a known one is
  // linked (and queued again in update mode with Setting3), a new one added
  // unless an update may not add. `link` false leaves a known file's links be.
  // True when the library was offered a new file. A new file read ahead waits
  // with the others of its folder until AddPendingFiles: at most kPendingFiles
  // of them, for at most kPendingMs, and never while a read is waited for.
  bool HandleMediaFile(CDB& db, const std::string& path, int64_t parentId, bool link);
  // Writes the new files waiting, in one transaction; before any other write
  // of the walk and at the end of each folder.
  void AddPendingFiles(CDB& db);
  static constexpr size_t kPendingFiles = 32;
  static constexpr int kPendingMs = 250;
  // Logs the outcome of one new file and notes the walk's stored change.
  void NoteAdded(const std::string& path, int64_t id, bool unwritten);
  // Deletes the file from the library only when it is gone from disk and no
  // disk or playlist folder but `folderId` holds it.
  static void DeleteIfGone(CDB& db, int64_t fileId, const std::string& path, int64_t folderId);
  // Stores `count` as the progress row's current count: the first time, then
  // at most every kProgressPeriodMs unless `force` (each write is a commit).
  void StoreProgress(CDBHelper& helper, int count, bool force);
  static constexpr int kProgressPeriodMs = 250;
  // Signals the update-id change event when there is a watcher.
  void RaiseUpdateIds() const;

  const bool m_bServer;
  const int64_t m_nFolderID;
  const SScanTargets m_targets;
  const bool m_bUpdateMode;
  const CDBUpdateFolderSettings m_settings;
  std::atomic<bool> m_bRepeat{true};
  bool m_bNewFiles = false;  // update: a new file was offered, or something deleted
  bool m_bChanged = false;
  bool m_bUnwritten = false;  // an item found could not be written to the library
  bool m_bWorkNoted = false;  // the walk's unfinished-work row was written
  CProbeAhead* m_probeAhead = nullptr;  // reads the new files of the folder being walked; not owned
  std::vector<SPendingAdd> m_pendingAdds;
  std::chrono::steady_clock::time_point m_firstPending{};

private:
  std::chrono::steady_clock::time_point m_lastProgress{};
  int m_nStoredProgress = -1;
  std::mutex m_stateLock;  // guards m_bQuit
  std::condition_variable m_quitSet;
  bool m_bQuit = false;
};
