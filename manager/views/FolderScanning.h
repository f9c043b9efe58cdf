#pragma once
// The manager's scanning threads as the folder tree uses them: the queues a
// new folder or file is handed to, the walks and playlist imports it starts,
// and the signals it raises. The threads are the application's; this only
// borrows them. A missing queue makes the matching call do nothing. GUI thread.
#include <cstdint>
#include <functional>
#include <string>

#include "core/db/DBUpdateFolderSettings.h"
#include "core/scan/ScanWalker.h"

class CThreadProcessCriteria;
class CThreadProcessFiles;

class IFolderScanning {
public:
  virtual ~IFolderScanning() = default;
  virtual CThreadProcessFiles* FileQueue() = 0;
  virtual CThreadProcessCriteria* CriteriaQueue() = 0;
  // A walk of the disk folder `folderId` (`paths` joined by "|"): with
  // `countOnly` the count of its files for the progress row, else the walk
  // that adds them.
  virtual void StartAddFolder(const std::string& paths, const std::string& extensions, int64_t folderId,
                              bool countOnly, bool update, const CDBUpdateFolderSettings& settings,
                              bool processSubfolders) = 0;
  virtual void StartExternalPlaylist(const std::string& path, int64_t folderId, bool update,
                                     const CDBUpdateFolderSettings& settings, int codePage) = 0;
  // Wakes the folder-watching thread.
  virtual void WakeFolderWatcher() = 0;
  // Tells the programs that update ids changed (change event 7).
  virtual void TriggerUpdateIds() = 0;
};

// The real form over the application's threads.
class CFolderScanning : public IFolderScanning {
public:
  CFolderScanning() = default;
  CFolderScanning(const SScanTargets& targets, std::function<void()> wakeWatcher)
      : m_targets(targets), m_wakeWatcher(std::move(wakeWatcher)) {}

  CThreadProcessFiles* FileQueue() override { return m_targets.files; }
  CThreadProcessCriteria* CriteriaQueue() override { return m_targets.criteria; }
  void StartAddFolder(const std::string& paths, const std::string& extensions, int64_t folderId, bool countOnly,
                      bool update, const CDBUpdateFolderSettings& settings, bool processSubfolders) override;
  void StartExternalPlaylist(const std::string& path, int64_t folderId, bool update,
                             const CDBUpdateFolderSettings& settings, int codePage) override;
  void WakeFolderWatcher() override {
    if (m_wakeWatcher) m_wakeWatcher();
  }
  void TriggerUpdateIds() override;

private:
  SScanTargets m_targets;
  std::function<void()> m_wakeWatcher;
};
