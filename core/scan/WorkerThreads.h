#pragma once
// The long-lived worker threads both programs run: event watching, criteria,
// transcoding scheduler, file queue, folder queue, folder watching, streaming
// status, transcoding folder and online queue. Each program starts them in
// its own order with its own failure texts; Stop joins every one, each after
// the threads that hand it work. Start and Stop on one thread; the devices
// outlive the object.
#include <functional>
#include <memory>
#include <span>

#include "core/scan/QueueWakers.h"
#include "core/scan/WatchTimings.h"

class CDevices;
class CThread;
class CThreadProcessCriteria;
class CThreadProcessFiles;
class CThreadProcessFolders;
class CThreadProcessOnlineQueue;
class CThreadStreamingStatus;
class CThreadTranscoders;
class CThreadTranscodingFolderSize;
class CThreadWatchFolders;
class CThreadWatchMutex;
class CTranscoder;

class CWorkerThreads {
public:
  enum class EThread {
    kWatcher, kCriteria, kTranscoders, kFileQueue, kFolderQueue, kFolderWatcher, kStreamingStatus,
    kTranscodingFolder, kOnlineQueue,
  };
  // One step of a program's start order.
  struct SStep {
    EThread thread;
    const char* failure;  // logged at level 600 when its start fails
  };
  // Makes the program's form of the event watcher.
  using WatcherMaker = std::function<std::unique_ptr<CThreadWatchMutex>()>;

  // `timings`: of folder watching (tests shorten them).
  CWorkerThreads(bool server, CDevices& devices, WatcherMaker makeWatcher, const SWatchTimings& timings = {});
  ~CWorkerThreads();
  CWorkerThreads(const CWorkerThreads&) = delete;
  CWorkerThreads& operator=(const CWorkerThreads&) = delete;

  // Makes and starts the threads of `order` that do not exist yet, at normal
  // priority; false at the first whose start fails (what started runs until Stop).
  // The first call queues again what the program's last run left unfinished.
  bool Start(std::span<const SStep> order);
  // Asks the scheduler and the file queue to stop, so that their ffmpeg runs
  // end meanwhile, and stops the online queue.
  void BeginStop();
  // Stops and joins the rest; the file-queue rows this program claimed go
  // back to waiting (the calling thread's helper connection). Idempotent.
  void Stop();
  // Walks or file processing threads that did not end within the file
  // queue's bound (blocked in the kernel) were left behind by Stop: the
  // queues, the scheduler, the devices and the databases' connections they
  // use stay until the process ends (the owner keeps this object and the devices).
  bool LeftBehind() const { return m_leftBehind; }

  CThreadWatchMutex* Watcher() const { return m_watcher.get(); }
  CThreadProcessFiles* FileQueue() const { return m_files.get(); }
  CThreadProcessCriteria* Criteria() const { return m_criteria.get(); }
  CThreadProcessFolders* FolderQueue() const { return m_folders.get(); }
  CThreadTranscoders* Scheduler() const { return m_transcoders.get(); }
  CThreadWatchFolders* FolderWatcher() const { return m_folderWatcher.get(); }

  // The threads that sleep while they have no work (the scheduler, the
  // streaming-status thread, the transcoding folder and the online queue)
  // are woken by whoever queues it in this program, through a waker. Any
  // thread, also while they stop: the other program may have queued work (a
  // change event came); each of them that sleeps looks again.
  void WakeQueues();
  // What wakes the thread of `queue`; callable from any thread for as long as
  // the caller keeps it (once the thread is gone it does nothing).
  std::function<void()> Waker(CQueueWakers::EQueue queue) const;
  // The minute look (on the folder watcher's thread) for work the other
  // program queued whose change event was missed: wakes the sleeping threads
  // whose table holds rows.
  void LookForQueuedWork();

private:
  CThread* Make(EThread thread);
  CThread* MakeScanThread(EThread thread);
  void StopScanning();
  // Frees a stopped thread, or keeps it for good once threads were left behind.
  template <typename T>
  void LeaveOrFree(std::unique_ptr<T>& thread);
  // Makes `thread` reachable by the wakers of `queue`.
  CThread* Woken(CQueueWakers::EQueue queue, CThread* thread);
  // Takes the thread of `queue` out of the wakers' reach, to be freed.
  template <typename T>
  std::unique_ptr<T> Release(CQueueWakers::EQueue queue, std::unique_ptr<T>& thread);

  const bool m_server;
  CDevices& m_devices;
  const WatcherMaker m_makeWatcher;
  const SWatchTimings m_timings;
  std::unique_ptr<CThreadWatchMutex> m_watcher;
  std::unique_ptr<CThreadProcessCriteria> m_criteria;
  std::unique_ptr<CThreadTranscoders> m_transcoders;
  std::unique_ptr<CTranscoder> m_transcoder;  // the file queue's view of the scheduler
  std::unique_ptr<CThreadProcessFiles> m_files;
  std::unique_ptr<CThreadProcessFolders> m_folders;
  std::unique_ptr<CThreadWatchFolders> m_folderWatcher;
  std::unique_ptr<CThreadStreamingStatus> m_streaming;
  std::unique_ptr<CThreadTranscodingFolderSize> m_transcodingFolder;
  std::unique_ptr<CThreadProcessOnlineQueue> m_online;
  bool m_leftBehind = false;
  const std::shared_ptr<CQueueWakers> m_wakers = std::make_shared<CQueueWakers>();
};
