#pragma once
// The shared worker threads the manager's commands hand work to (started
// and owned by the manager's start-up); each null while it does not run.
// Adding a disk folder as the folder tree does it. Qt-free.
#include <cstdint>
#include <string>

#include "core/db/DBUpdateFolderSettings.h"

class CDBItemFolder;
class CThreadProcessCriteria;
class CThreadProcessFiles;
class CThreadProcessFolders;
class CThreadWatchFolders;
class CThreadWatchMutex;

struct CLibraryWorkers {
  CThreadProcessFiles* files = nullptr;
  CThreadProcessFolders* folders = nullptr;
  CThreadProcessCriteria* criteria = nullptr;
  CThreadWatchMutex* watcher = nullptr;
  CThreadWatchFolders* watchFolders = nullptr;
};

// Queues every file of the library for the orphan check on the file queue
// (only "delete inaccessible files" of the eight flags on, the ninth as
// stored) and on the criteria queue, reading the library one row at a time.
// The number queued; 0 without a file queue, -1 when the library could not
// be read. Long on a big library: a worker thread (its own connections,
// closed at the end).
int64_t QueueOrphanCheck(const CLibraryWorkers& workers);

// Stores `folder` (a disk folder; its FileExtensions set by the caller) with
// the file queue, so that the folder is queued, and, when `paths` is not
// empty and the file queue runs, starts its walk and its counting walk. The
// new folder's ID; 0 when it was not stored. GUI thread (its connection).
int64_t AddDiskFolder(CDBItemFolder& folder, const std::string& paths, const CDBUpdateFolderSettings& settings,
                      const CLibraryWorkers& workers);
