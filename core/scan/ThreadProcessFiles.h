#pragma once
// The file queue, one per program. Any thread hands in files to process and
// folders whose walk began; they wait in memory until the queue thread writes
// them to the helper database. The thread then claims waiting rows for its
// program, one per pass, within the limits shared by both programs (at most 16
// files, 4 videos among them, nothing while a walk adds files),
// and starts one CThreadProcessFile per claimed row. It also lists the walks,
// playlist reads and processing threads alive, to stop them with itself.
#include <chrono>
#include <functional>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/db/DBItemToProcess.h"
#include "core/db/DBProcessingFolder.h"
#include "core/db/DBUpdateFolderSettings.h"
#include "core/info/ContainerTags.h"
#include "core/info/FrameKeep.h"
#include "core/info/GrabSource.h"
#include "core/scan/CoverThumbnails.h"
#include "core/scan/FolderOutage.h"
#include "core/scan/StorageOutage.h"
#include "core/scan/VideoTurns.h"
#include "kit/Thread.h"

class CDBHelper;
class CDevices;
class CThreadProcessFile;
class CTranscoder;
class IFolderWalker;

class CThreadProcessFiles : public CThread {
public:
  using ItemList = std::vector<std::unique_ptr<CDBItemToProcess>>;
  using FolderList = std::vector<std::unique_ptr<CDBProcessingFolder>>;
  // While rows wait but none may be claimed, the thread looks again after this pause.
  static constexpr int kRetryPauseMs = 200;
  // How long the queue stays idle after a pass before the pass's memory goes
  // back to the system (free heap, the pages of the libraries' code): well
  // beyond the retry pause, and soon enough that the server is quiet soon
  // after its last file (giving back costs some 15 ms of a core).
  static constexpr int kSettleMs = 500;
  // Files processed at once over both programs, videos among them (a video's
  // frame thumbnail decodes up to a hundred frames, with their memory: how
  // many of a program's videos decode at once is CVideoTurns's choice).
  static constexpr int kMaxRunning = 16;
  static constexpr int kMaxVideos = 8;

  // How long a stop waits, from its start, for the walks, imports and
  // processing threads together to leave once asked: well inside the 30 s a
  // service stop is given, whatever else the stop waits for meanwhile.
  static constexpr std::chrono::milliseconds kStopWait{15000};

  // `scheduler` and `devices` (not owned, may be null) go to every processing thread.
  CThreadProcessFiles(bool server, CTranscoder* scheduler, CDevices* devices,
                      std::chrono::milliseconds stopWait = kStopWait);
  // Flushes what is pending and stops as StopAll does. The owner of a queue
  // that left threads behind keeps it instead (see StopAll).
  ~CThreadProcessFiles() override;

  int Start() override;
  // Sets the quit flag and wakes the thread; does not wait.
  void SignalStop() { CThread::Stop(); }
  // Stops the thread and waits for it (which stops the listed threads), and for
  // any walk or import listed since, all within the stop wait. False when
  // walks or processing threads are left behind (blocked in the kernel: a
  // dead network mount): they still use this queue, the scheduler and devices
  // it hands on and the folder and criteria queues the walks were given,
  // which must then stay until the process ends. Idempotent; later calls
  // do not wait again.
  bool StopAll();

  // Any thread. No duplicate check.
  void AddItem(int64_t itemId, std::string path, int itemType, int itemSubtype, int64_t duration, bool maintain,
               const CDBUpdateFolderSettings& settings);
  // Any thread: the container tags the probe that added `itemId` read, for its
  // processing in this program to take once instead of reading them again.
  void KeepProbedTags(int64_t itemId, ContainerTags tags);
  std::optional<ContainerTags> TakeProbedTags(int64_t itemId);
  // The same for what the frame grab of a video needs of that probe.
  void KeepGrabSource(int64_t itemId, CGrabSource source);
  std::optional<CGrabSource> TakeGrabSource(int64_t itemId);
  // The cover thumbnails the processing threads share.
  CCoverThumbnails& Covers() { return m_covers; }
  // Frame memory for a video's thumbnail choice, lent while a pass runs (up
  // to kMaxVideos kept between files, each with at most CFramePool::kKeptBytes
  // of decoder frames, freed when the queue settles); any thread.
  std::unique_ptr<CFrameKeep> BorrowFrameKeep();
  void GiveBackFrameKeep(std::unique_ptr<CFrameKeep> keep);
  // The turns of this program's videos at their frame thumbnails.
  CVideoTurns& VideoTurns() { return m_videoTurns; }
  // The mount points the walks of this program found.
  vxm::CMountFolders& MountFolders() { return m_mountFolders; }
  // Any thread; nothing is queued when the helper table already lists the folder.
  void AddFolder(int64_t folderId, std::string path, int actionType);
  // Any thread: the last write of a row's processing that could not be
  // stored; it waits in memory and is written by a later pass (until then the
  // row still counts as running and holds the watcher and the dynamic folders
  // back). `status` is the row's, kDeleteRow to delete it.
  static constexpr int kDeleteRow = -1;
  void KeepClosingWrite(int64_t itemId, int status);
  // Any thread: the walk of `folderId` has ended. Its row goes from the
  // pending list when it was never written, else from the helper table (the
  // calling thread's connection; a delete that fails is written by a later
  // pass); both under the queue lock, so a row is never written after its
  // walk ended.
  void EndFolder(int64_t folderId);
  // The storage outage the flushes and the processing of this queue share.
  CStorageOutage& Outage() { return m_outage; }
  // Before Start: what a processing thread calls once it queued an online
  // lookup (it wakes the online queue). Then on any thread.
  void SetLookupQueued(std::function<void()> queued) { m_lookupQueued = std::move(queued); }
  // Before Start: called on this thread when a pass ends (the last file of
  // the queue processed), for the criteria queue, which waits for it.
  void SetPassEnded(std::function<void()> ended) { m_passEnded = std::move(ended); }
  void LookupQueued() const {
    if (m_lookupQueued) m_lookupQueued();
  }

  void AddAddFolderThread(IFolderWalker* walker);
  void RemoveAddFolderThread(IFolderWalker* walker);
  void AddExternalPlaylistThread(IFolderWalker* walker);
  void RemoveExternalPlaylistThread(IFolderWalker* walker);
  void AddFileThread(CThreadProcessFile* thread);
  // Also wakes the queue: a finished file may let the next one start.
  void RemoveFileThread(CThreadProcessFile* thread);
  bool IsAddFolderRunning(int64_t folderId);
  void RepeatAddFolder(int64_t folderId);
  // Asks the walks of the folder to quit and waits up to `limit` until they
  // have left; true when none is left. Any thread but a walker's.
  bool StopAddFolderThreads(int64_t folderId, std::chrono::milliseconds limit);

  bool IsServer() const { return m_bServer; }
  // Hands over the items not yet written, oldest first (tests of the producers).
  ItemList TakePending();
  // The number of entries waiting in memory (items, folders, closing writes).
  size_t PendingCount();

protected:
  void Run() override;

private:
  struct SWalkerList {
    std::mutex lock;
    std::condition_variable left;  // a walker removed itself
    std::vector<IFolderWalker*> walkers;
    bool stopping = false;  // a walker listed from now on is asked to quit at once
    bool abandoned = false;  // a stop gave up waiting for the walkers still listed
  };

  // False when something pending could not be written and is kept.
  bool FlushQueues();
  // The writes of FlushQueues; `finished` gets the files whose last write it stored.
  bool FlushPending(std::vector<int64_t>& finished);
  // One claim; true when a processing thread was started.
  bool ProcessFiles(CDBHelper& helper);
  size_t ProcessingThreadCount();
  // When the stop began plus the stop wait; the first call fixes it.
  std::chrono::steady_clock::time_point StopDeadline();
  // Asks every listed processing thread to stop and waits until each has
  // left, up to the stop's deadline; false when some are left behind.
  bool StopProcessFilesThreads();
  // Asks every listed walker to quit and waits until each has left the list,
  // up to the stop's deadline; false when some are left behind.
  bool StopWalkers(SWalkerList& list);
  static void Add(SWalkerList& list, IFolderWalker* walker);
  static void Remove(SWalkerList& list, IFolderWalker* walker);

  const bool m_bServer;
  CTranscoder* const m_pScheduler;
  CDevices* const m_pDevices;
  const std::chrono::milliseconds m_stopWait;
  std::once_flag m_stopBegun;
  std::chrono::steady_clock::time_point m_stopBy;  // set once, by m_stopBegun
  std::mutex m_queueLock;  // guards both pending lists; held while a flush writes
  ItemList m_pendingItems;
  FolderList m_pendingFolders;
  std::vector<std::pair<int64_t, int>> m_closings;  // item ID, status or kDeleteRow
  std::vector<int64_t> m_foldersDone;                 // walks ended: their ProcessingFolders rows go
  bool m_flushFailed = false;                         // the last flush was not stored
  // A claim may find a waiting video (none did since the last flush of items);
  // the queue thread's. Videos go first: they take longest.
  bool m_videosWaiting = true;
  SWalkerList m_addFolders;
  SWalkerList m_playlists;
  std::mutex m_processingLock;  // guards m_processing and m_processingAbandoned
  std::condition_variable m_processingLeft;  // a processing thread removed itself
  std::vector<CThreadProcessFile*> m_processing;
  bool m_processingAbandoned = false;  // a stop gave up waiting for those still listed
  std::mutex m_tagsLock;  // guards m_probedTags and m_grabSources
  std::unordered_map<int64_t, ContainerTags> m_probedTags;
  std::unordered_map<int64_t, CGrabSource> m_grabSources;
  CCoverThumbnails m_covers;
  CVideoTurns m_videoTurns{kMaxVideos};
  std::mutex m_keepLock;  // guards m_frameKeeps
  std::vector<std::unique_ptr<CFrameKeep>> m_frameKeeps;
  vxm::CMountFolders m_mountFolders;
  CStorageOutage m_outage{"File queue"};
  std::function<void()> m_lookupQueued;
  std::function<void()> m_passEnded;
};
