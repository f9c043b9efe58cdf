#pragma once
// The folder queue: scanning threads report library folders they created (1),
// removed (2) or filled (3: a walk added files or folders to it, so that the
// manager's list shows its counts); the queue thread writes each report to
// FoldersToProcess, marks the parent of a created or removed one in UpdateIDs
// and signals the change events once per pass; reports it could not store
// wait for the next pass. Reporters never wait for the database.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/db/DBProcessingFolder.h"
#include "kit/Thread.h"

class CThreadWatchMutex;

class CThreadProcessFolders : public CThread {
public:
  enum EKind { kCreated = 1, kRemoved = 2, kChanged = 3 };

  // `server`: the program side. `watcher` (not owned, may be null) is the program's change-event watcher.
  CThreadProcessFolders(bool server, CThreadWatchMutex* watcher);
  // Stops the thread; its last pass writes what is pending.
  ~CThreadProcessFolders() override;

  int Start() override;
  // Any thread.
  void AddFolder(int64_t folderId, std::string title, int64_t parentId, int kind);

protected:
  void Run() override;

private:
  static constexpr int kRetryPauseMs = 200;
  // False when the reports were kept for a later pass.
  bool ProcessFolders();

  const bool m_bServer;
  CThreadWatchMutex* const m_pWatcher;
  std::mutex m_queueLock;  // guards m_pending; held while a pass writes
  std::vector<std::unique_ptr<CDBProcessingFolder>> m_pending;
  bool m_failed = false;  // the last pass was not stored
};
