#pragma once
// The worker threads the manager shares with the server program, made and
// started in the manager's order: event watching, criteria, transcoding
// scheduler, file queue, folder queue, folder watching, streaming status,
// transcoding folder, online queue. Stop joins every one of them, each after
// the threads that hand it work. Start and Stop on one thread; the devices
// and the notifiers outlive the object.
#include <memory>

#include "core/scan/ThreadWatchMutex.h"

class CDevices;
class CThreadProcessCriteria;
class CThreadProcessFiles;
class CThreadProcessFolders;
class CThreadProcessOnlineQueue;
class CThreadStreamingStatus;
class CThreadTranscoders;
class CThreadTranscodingFolderSize;
class CThreadWatchFolders;
class CTranscoder;

class CManagerThreads {
public:
  // `frame` and `devicesView` receive the event watcher's posts (either may be null).
  CManagerThreads(CDevices& devices, IWatchNotifier* frame, IWatchNotifier* devicesView,
                  CThreadWatchMutex::Callback callback);
  ~CManagerThreads();
  CManagerThreads(const CManagerThreads&) = delete;
  CManagerThreads& operator=(const CManagerThreads&) = delete;

  // Starts the threads in order; false at the first that fails (its failure
  // text logged at level 600). What started runs until Stop.
  bool Start();
  // Asks the scheduler and the file queue to stop, so that their ffmpeg runs
  // end meanwhile, and stops the online queue.
  void BeginStop();
  // Stops and joins the rest; the file-queue rows this program claimed go
  // back to waiting (the calling thread's helper connection). Idempotent.
  void Stop();

  CThreadWatchMutex* Watcher() const { return m_watcher.get(); }
  CThreadProcessFiles* FileQueue() const { return m_files.get(); }
  CThreadProcessCriteria* Criteria() const { return m_criteria.get(); }
  CThreadProcessFolders* FolderQueue() const { return m_folders.get(); }

private:
  CThread* MakeWatcher();
  CThread* MakeCriteria();
  CThread* MakeTranscoders();
  CThread* MakeFileQueue();
  CThread* MakeFolderQueue();
  CThread* MakeFolderWatcher();
  CThread* MakeStreamingStatus();
  CThread* MakeTranscodingFolder();
  CThread* MakeOnlineQueue();
  void StopScanning();

  CDevices& m_devices;
  IWatchNotifier* const m_frame;
  IWatchNotifier* const m_devicesView;
  const CThreadWatchMutex::Callback m_callback;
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
};
