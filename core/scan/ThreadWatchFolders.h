#pragma once
// Folder watching, one per program: every period it starts an update walk
// for each disk folder and a re-import for each playlist folder whose update
// period has run out, and it keeps one live thread per live folder (started
// when the folder becomes live, stopped when it no longer is). Nothing starts
// or stops while either program has files or folders in progress, but the
// walks a killed or stopped run left unfinished and the live folders never
// walked, which start at once (a live folder's with its live thread).
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/scan/ScanWalker.h"
#include "core/scan/WatchTimings.h"
#include "kit/Thread.h"

class CDB;
class CDBItemFolder;
class CUnfinishedWork;
class CInotifyWatcher;
struct SLiveControl;

class CThreadWatchFolders : public CThread {
public:
  CThreadWatchFolders(bool server, const SScanTargets& targets, const SWatchTimings& timings = SWatchTimings());
  // Stops as Stop does and releases this thread's connections.
  ~CThreadWatchFolders() override;

  int Start() override;
  // Sets the quit flag, stops every live thread and waits for the thread.
  void Stop() override;

  // One periodic pass and one live pass (the thread's own work; tests call them).
  void ProcessFolders();
  void ProcessFoldersLive();
  size_t LiveCount();
  // Any thread: the next periodic pass runs at once and treats every disk
  // folder and playlist with a schedule as due.
  void UpdateAll();
  // Any thread: the thread looks at the library folders again at once.
  void Wake() { Signal(); }
  // Before Start: run first thing in every periodic pass (once a minute, the
  // one look of an idle program at what the other one may have queued).
  void SetPeriodicLook(std::function<void()> look) { m_periodicLook = std::move(look); }

protected:
  void Run() override;

private:
  struct SLive {
    int64_t folderId;
    std::shared_ptr<SLiveControl> control;
  };

  bool QueuesBusy();
  // Walks and imports this program began and did not end (killed or
  // stopped), and those of live folders never walked, start again whatever
  // the queues hold (the thread's first work).
  void ResumeUnfinishedWalks();
  // An update walk of a disk folder, a re-import of a playlist folder.
  void StartUpdate(const CDBItemFolder& folder, const CDBUpdateFolderSettings& settings);
  // The live thread of a live folder (m_liveLock held).
  void StartLive(const CDBItemFolder& folder);
  // The walk of one folder of ResumeUnfinishedWalks.
  void Resume(CDB& db, CUnfinishedWork& work, int64_t folderId, const CDBUpdateFolderSettings& settings,
              bool neverWalked);
  // Whether the folder has its live thread (m_liveLock held).
  bool IsLive(int64_t folderId) const;
  // True when a live folder was never walked (a new library, walked at once).
  bool HasUnwalkedLiveFolder();

  const bool m_bServer;
  const SScanTargets m_targets;
  const SWatchTimings m_timings;
  const std::shared_ptr<CInotifyWatcher> m_inotify;
  std::mutex m_liveLock;  // guards m_live
  std::vector<SLive> m_live;
  std::atomic<bool> m_updateAll{false};
  std::function<void()> m_periodicLook;
};
