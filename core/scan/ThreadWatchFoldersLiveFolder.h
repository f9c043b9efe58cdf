#pragma once
// The detached thread that watches one live library folder (UpdateType 4):
// it walks the folder once, then walks it again a short, random while after
// each change seen through the program's inotify instance. A change during a
// walk makes that walk repeat instead of starting a second one; a folder the
// other program is walking is left to it. Without enough watches the folder
// is walked every fallback period instead; a folder that cannot be watched is
// tried again with a growing pause.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/db/DBUpdateFolderSettings.h"
#include "core/scan/ScanWalker.h"
#include "core/scan/WatchTimings.h"
#include "kit/Event.h"
#include "kit/Thread.h"

class CDBItemFolder;
class CInotifyWatcher;

// What the folder watcher and a live thread share, so that a stop never
// touches a thread that ended meanwhile.
struct SLiveControl {
  std::atomic<bool> quit{false};
  CEvent wake{false, false};       // a change or the stop
  CEvent quitEvent{true, false};   // the stop only
  void Stop() {
    quit = true;
    quitEvent.Set();
    wake.Set();
  }
};

class CThreadWatchFoldersLiveFolder : public CThread {
public:
  CThreadWatchFoldersLiveFolder(bool server, int64_t folderId, const SScanTargets& targets,
                                std::shared_ptr<CInotifyWatcher> inotify, std::shared_ptr<SLiveControl> control,
                                const SWatchTimings& timings);
  ~CThreadWatchFoldersLiveFolder() override;

  int Start() override;

protected:
  void Run() override;

private:
  void StartWalk(const CDBItemFolder& folder);
  void OnChange(const CDBItemFolder& folder);
  // Subscribes every path of the folder; true when all are watched.
  bool Watch(const std::vector<std::string>& paths);
  void Unwatch();
  bool Sleep(int ms) { return !m_control->quitEvent.Wait(std::chrono::milliseconds(ms)); }
  int SettleMs();

  const bool m_bServer;
  const int64_t m_nFolderID;
  const SScanTargets m_targets;
  const std::shared_ptr<CInotifyWatcher> m_inotify;
  const std::shared_ptr<SLiveControl> m_control;
  const SWatchTimings m_timings;
  CDBUpdateFolderSettings m_settings;
  std::vector<int> m_subscriptions;
  bool m_bDegraded = false;
};
