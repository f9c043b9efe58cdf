#include "core/scan/WorkerThreads.h"

#include "core/db/DBBusyWait.h"
#include "core/db/DBHelper.h"
#include "core/devices/ThreadStreamingStatus.h"
#include "core/devices/ThreadTranscoders.h"
#include "core/devices/ThreadTranscodingFolderSize.h"
#include "core/devices/Transcoder.h"
#include "core/info/ThreadProcessOnlineQueue.h"
#include "core/scan/ScanRecovery.h"
#include "core/scan/ScanWalker.h"
#include "core/scan/ThreadProcessCriteria.h"
#include "core/scan/ThreadProcessFiles.h"
#include "core/scan/ThreadProcessFolders.h"
#include "core/scan/ThreadWatchFolders.h"
#include "core/scan/ThreadWatchMutex.h"
#include "kit/LogManager.h"

namespace {

constexpr int kWatcherStopMs = 30000;

// Made once: a thread that exists is not made again.
template <typename T, typename... Args>
CThread* MakeOnce(std::unique_ptr<T>& member, Args&&... args) {
  if (member) return nullptr;
  member = std::make_unique<T>(std::forward<Args>(args)...);
  return member.get();
}

}  // namespace

CWorkerThreads::CWorkerThreads(bool server, CDevices& devices, WatcherMaker makeWatcher, const SWatchTimings& timings)
    : m_server(server), m_devices(devices), m_makeWatcher(std::move(makeWatcher)), m_timings(timings) {}

CWorkerThreads::~CWorkerThreads() { Stop(); }

bool CWorkerThreads::Start(std::span<const SStep> order) {
  // Before any scanning thread runs: the queues then hold what the last run left.
  if (!m_files && !m_criteria) CScanRecovery::RequeueUnfinishedFiles(m_server);
  for (const SStep& step : order) {
    CThread* thread = Make(step.thread);
    if (!thread) continue;
    thread->SetPriority(0);
    if (thread->Start() != 0) {
      LOG_VXMM(LOG_SEVERE, "%s", step.failure);
      return false;
    }
  }
  return true;
}

// The new thread, or null when it exists already.
CThread* CWorkerThreads::Make(EThread thread) {
  switch (thread) {
    case EThread::kWatcher:
      if (m_watcher) return nullptr;
      m_watcher = m_makeWatcher();
      return m_watcher.get();
    case EThread::kCriteria:
      return MakeOnce(m_criteria, m_server, &CThreadWatchMutex::TriggerMutex);
    case EThread::kTranscoders:
      if (!MakeOnce(m_transcoders, m_server, &m_devices)) return nullptr;
      m_transcoders->SetJobStarted(Waker(CQueueWakers::kTranscodingFolder));  // its output is coming
      return Woken(CQueueWakers::kScheduler, m_transcoders.get());
    case EThread::kStreamingStatus:
      if (!MakeOnce(m_streaming, m_server, &CThreadWatchMutex::TriggerMutex)) return nullptr;
      return Woken(CQueueWakers::kStreaming, m_streaming.get());
    case EThread::kTranscodingFolder:
      if (!MakeOnce(m_transcodingFolder, m_server)) return nullptr;
      return Woken(CQueueWakers::kTranscodingFolder, m_transcodingFolder.get());
    case EThread::kOnlineQueue:
      if (!MakeOnce(m_online, m_server)) return nullptr;
      // The online queue stops before the file queue goes.
      m_online->SetStorageOut([this] { return m_files && m_files->Outage().InOutage(); });
      return Woken(CQueueWakers::kOnline, m_online.get());
    default:
      return MakeScanThread(thread);
  }
}

CThread* CWorkerThreads::MakeScanThread(EThread thread) {
  switch (thread) {
    case EThread::kFileQueue:
      if (m_files) return nullptr;
      m_transcoder = std::make_unique<CTranscoder>(m_server, m_transcoders.get());
      MakeOnce(m_files, m_server, m_transcoder.get(), &m_devices);
      m_files->SetLookupQueued(Waker(CQueueWakers::kOnline));
      // The criteria queue waits for the file queue's pass to end (it made first, stopped after).
      if (CThreadProcessCriteria* criteria = m_criteria.get())
        m_files->SetPassEnded([criteria] { criteria->FilesDone(); });
      return m_files.get();
    case EThread::kFolderQueue:
      return MakeOnce(m_folders, m_server, m_watcher.get());
    case EThread::kFolderWatcher:
      if (m_folderWatcher) return nullptr;
      MakeOnce(m_folderWatcher, m_server,
               SScanTargets{m_files.get(), m_folders.get(), m_criteria.get(), m_watcher.get()}, m_timings);
      m_folderWatcher->SetPeriodicLook([this] { LookForQueuedWork(); });
      return m_folderWatcher.get();
    default:
      return nullptr;
  }
}

void CWorkerThreads::BeginStop() {
  if (m_transcoders) m_transcoders->SignalStop();
  if (m_files) m_files->SignalStop();
  if (auto online = Release(CQueueWakers::kOnline, m_online)) online->Stop();
}

void CWorkerThreads::WakeQueues() {
  for (int queue = 0; queue < CQueueWakers::kCount; ++queue) m_wakers->Wake(static_cast<CQueueWakers::EQueue>(queue));
}

std::function<void()> CWorkerThreads::Waker(CQueueWakers::EQueue queue) const {
  return [wakers = m_wakers, queue] { wakers->Wake(queue); };
}

void CWorkerThreads::LookForQueuedWork() {
  CDBHelper* helper = CDBHelper::GetDB(m_server);
  if (!helper || !helper->IsOpen()) return;
  if (helper->HasTranscoding()) {
    m_wakers->Wake(CQueueWakers::kScheduler);
    m_wakers->Wake(CQueueWakers::kTranscodingFolder);
  }
  if (helper->HasStreaming(false)) m_wakers->Wake(CQueueWakers::kStreaming);
  if (CThreadProcessOnlineQueue::HasAskableRows(m_server, *helper)) m_wakers->Wake(CQueueWakers::kOnline);
}

CThread* CWorkerThreads::Woken(CQueueWakers::EQueue queue, CThread* thread) {
  m_wakers->Set(queue, thread);
  return thread;
}

// Who hands work to whom decides the order: folder watching starts walks in
// the file queue; the file queue's walks report to the folder queue; the
// folder queue raises change events; every one of them may queue conversions,
// so the scheduler, which ends every conversion and its ffmpeg, goes last.
void CWorkerThreads::Stop() {
  const bool hadFileQueue = m_files != nullptr;
  BeginStop();
  StopScanning();
  if (m_transcodingFolder) {
    m_transcodingFolder->StopAndWait();
    Release(CQueueWakers::kTranscodingFolder, m_transcodingFolder).reset();
  }
  if (m_streaming) {
    m_streaming->StopAndWait();
    Release(CQueueWakers::kStreaming, m_streaming).reset();
  }
  if (m_transcoders) {
    m_transcoders->StopAndWait();
    m_wakers->Set(CQueueWakers::kScheduler, nullptr);
    LeaveOrFree(m_transcoders);  // file threads left behind may still queue conversions
  }
  if (hadFileQueue) {
    const CDBBusyWait::CFinalWrites last;
    if (CDBHelper* helper = CDBHelper::GetDB(m_server); helper && helper->IsOpen()) helper->ResetItemsToProcess();
  }
  if (m_criteria) {
    m_criteria->Stop();
    LeaveOrFree(m_criteria);
  }
}

template <typename T>
std::unique_ptr<T> CWorkerThreads::Release(CQueueWakers::EQueue queue, std::unique_ptr<T>& thread) {
  m_wakers->Set(queue, nullptr);
  return std::move(thread);
}

template <typename T>
void CWorkerThreads::LeaveOrFree(std::unique_ptr<T>& thread) {
  if (m_leftBehind)
    static_cast<void>(thread.release());  // a thread blocked in the kernel may still use it
  else
    thread.reset();
}

void CWorkerThreads::StopScanning() {
  if (m_folderWatcher) {
    m_folderWatcher->Stop();
    m_folderWatcher.reset();
  }
  // Joins its walks and processing threads; those blocked in the kernel (a
  // dead network mount) are left behind with what they use, which then
  // stays until the process ends.
  if (m_files && !m_files->StopAll()) {
    m_leftBehind = true;
    LOG_VXMM(LOG_SEVERE, "Folder walks or file processing threads left behind: the program ends without them");
  }
  LeaveOrFree(m_files);
  // Its last pass writes what the walks reported.
  if (m_folders && m_leftBehind) {
    m_folders->Stop();
    m_folders->Wait();
  }
  LeaveOrFree(m_folders);
  if (m_watcher) {
    CThreadWatchMutex::TriggerMutex(0);
    if (m_watcher->Wait(kWatcherStopMs) != 0) LOG_VXMM(LOG_WARNING, "Mutex watching thread did not stop in time");
    m_watcher.reset();
  }
  LeaveOrFree(m_transcoder);
}
