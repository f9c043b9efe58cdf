/*
 * Creates, starts and takes down the manager's background threads. Start walks a table of Make
 * methods in which later threads receive pointers to objects made earlier, so the order of the
 * table matters. Stop first signals the long-running ones through BeginStop, then takes the
 * threads apart so that a user of a pointer ends before its target. The owning members double as
 * the record of what exists: a set one is skipped by Start, and since Stop clears them all, Start
 * can build everything again.
 */
#include "manager/shell/ManagerThreads.h"

#include <iterator>

#include "core/db/DBHelper.h"
#include "core/devices/ThreadStreamingStatus.h"
#include "core/devices/ThreadTranscoders.h"
#include "core/devices/ThreadTranscodingFolderSize.h"
#include "core/devices/Transcoder.h"
#include "core/info/ThreadProcessOnlineQueue.h"
#include "core/scan/ScanWalker.h"
#include "core/scan/ThreadProcessCriteria.h"
#include "core/scan/ThreadProcessFiles.h"
#include "core/scan/ThreadProcessFolders.h"
#include "core/scan/ThreadWatchFolders.h"
#include "kit/LogManager.h"

namespace {

// Goes to the workers' constructors and to CDBHelper::GetDB alike, so that Stop reaches the helper
// under the same flag the threads were made with.
constexpr bool kManagerSide = false;
constexpr int kWatcherStopMs = 30000;

// Pairs a Make method with the text logged when its thread does not start.
struct CThreadStep {
  CThread* (CManagerThreads::*make)();
  const char* failure;
};

}  // namespace

CManagerThreads::CManagerThreads(CDevices& devices, IWatchNotifier* frame, IWatchNotifier* devicesView,
                                 CThreadWatchMutex::Callback callback)
    : m_devices(devices), m_frame(frame), m_devicesView(devicesView), m_callback(std::move(callback)) {}

// Harmless after an explicit Stop, because members already cleared are passed over.
CManagerThreads::~CManagerThreads() { Stop(); }

bool CManagerThreads::Start() {
  static constexpr CThreadStep kSteps[] = {
      {&CManagerThreads::MakeWatcher, "Failed to start mutex watching thread!"},
      {&CManagerThreads::MakeCriteria, "Failed to start file criteria queue thread!"},
      {&CManagerThreads::MakeTranscoders, "Failed to start transcoders thread!"},
      {&CManagerThreads::MakeFileQueue, "Failed to start file queue thread!"},
      {&CManagerThreads::MakeFolderQueue, "Failed to start process folders thread!"},
      {&CManagerThreads::MakeFolderWatcher, "Failed to start folder update thread!"},
      {&CManagerThreads::MakeStreamingStatus, "Failed to start streaming status thread!"},
      {&CManagerThreads::MakeTranscodingFolder, "Failed to start transcoding folder size thread!"},
      {&CManagerThreads::MakeOnlineQueue, "Failed to start online queue thread!"},
  };
  for (const CThreadStep& step : kSteps) {
    CThread* thread = (this->*step.make)();
    if (!thread) continue;  // made and started before
    thread->SetPriority(0);
    // Zero means started. On a failure the rest of the table is left out, while the threads
    // started before it keep running until Stop.
    if (thread->Start() != 0) {
      LOG_VXMM(LOG_SEVERE, "%s", step.failure);
      return false;
    }
  }
  return true;
}

// Each Make* returns the new thread, or null when it exists already.
CThread* CManagerThreads::MakeWatcher() {
  if (m_watcher) return nullptr;
  m_watcher = std::make_unique<CThreadWatchMutex>(m_frame, m_devicesView, m_callback);
  return m_watcher.get();
}

CThread* CManagerThreads::MakeCriteria() {
  if (m_criteria) return nullptr;
  m_criteria = std::make_unique<CThreadProcessCriteria>(kManagerSide, &CThreadWatchMutex::TriggerMutex);
  return m_criteria.get();
}

CThread* CManagerThreads::MakeTranscoders() {
  if (m_transcoders) return nullptr;
  m_transcoders = std::make_unique<CThreadTranscoders>(kManagerSide, &m_devices);
  return m_transcoders.get();
}

CThread* CManagerThreads::MakeFileQueue() {
  if (m_files) return nullptr;
  // The transcoder is made together with its user, the file queue, and needs the scheduler from
  // MakeTranscoders. StopScanning releases it after the file queue.
  m_transcoder = std::make_unique<CTranscoder>(kManagerSide, m_transcoders.get());
  m_files = std::make_unique<CThreadProcessFiles>(kManagerSide, m_transcoder.get(), &m_devices);
  return m_files.get();
}

CThread* CManagerThreads::MakeFolderQueue() {
  if (m_folders) return nullptr;
  m_folders = std::make_unique<CThreadProcessFolders>(kManagerSide, m_watcher.get());
  return m_folders.get();
}

CThread* CManagerThreads::MakeFolderWatcher() {
  if (m_folderWatcher) return nullptr;
  // These are plain pointers to four objects made earlier, which is why this step follows theirs
  // and why StopScanning ends the folder watcher first.
  const SScanTargets targets{m_files.get(), m_folders.get(), m_criteria.get(), m_watcher.get()};
  m_folderWatcher = std::make_unique<CThreadWatchFolders>(kManagerSide, targets);
  return m_folderWatcher.get();
}

CThread* CManagerThreads::MakeStreamingStatus() {
  if (m_streaming) return nullptr;
  m_streaming = std::make_unique<CThreadStreamingStatus>(kManagerSide, &CThreadWatchMutex::TriggerMutex);
  return m_streaming.get();
}

CThread* CManagerThreads::MakeTranscodingFolder() {
  if (m_transcodingFolder) return nullptr;
  m_transcodingFolder = std::make_unique<CThreadTranscodingFolderSize>(kManagerSide);
  return m_transcodingFolder.get();
}

CThread* CManagerThreads::MakeOnlineQueue() {
  if (m_online) return nullptr;
  m_online = std::make_unique<CThreadProcessOnlineQueue>(kManagerSide);
  return m_online.get();
}

// Asks the scheduler and the file queue to finish without waiting, so they wind down side by side
// before Stop joins them. The online queue is ended and released right here; a second call finds
// it gone.
void CManagerThreads::BeginStop() {
  if (m_transcoders) m_transcoders->SignalStop();
  if (m_files) m_files->SignalStop();
  if (m_online) {
    m_online->Stop();
    m_online.reset();
  }
}

// Who hands work to whom decides the order: folder watching starts walks in
// the file queue; the file queue's walks report to the folder queue; the
// folder queue raises change events; every one of them may queue conversions,
// so the scheduler goes last.
void CManagerThreads::Stop() {
  // Noted now, because StopScanning clears m_files before the answer is needed.
  const bool hadFileQueue = m_files != nullptr;
  BeginStop();
  StopScanning();
  if (m_transcodingFolder) {
    m_transcodingFolder->StopAndWait();
    m_transcodingFolder.reset();
  }
  if (m_streaming) {
    m_streaming->StopAndWait();
    m_streaming.reset();
  }
  if (m_transcoders) {
    m_transcoders->StopAndWait();
    m_transcoders.reset();
  }
  // Comes after the file queue and the scheduler are gone, so neither is still at work when the
  // items are reset.
  if (hadFileQueue) {
    if (CDBHelper* helper = CDBHelper::GetDB(kManagerSide); helper && helper->IsOpen())
      helper->ResetItemsToProcess();
  }
  // The folder watcher held a pointer to this thread, so it must not go before StopScanning.
  if (m_criteria) {
    m_criteria->Stop();
    m_criteria.reset();
  }
}

void CManagerThreads::StopScanning() {
  if (m_folderWatcher) {
    m_folderWatcher->Stop();
    m_folderWatcher.reset();
  }
  m_files.reset();        // joins its walks and processing threads
  m_folders.reset();      // its last pass writes what the walks reported
  if (m_watcher) {
    // The folder queue, which holds a pointer to the watcher, is gone by now. The trigger comes
    // before the wait, which lasts at most 30 seconds.
    CThreadWatchMutex::TriggerMutex(0);
    if (m_watcher->Wait(kWatcherStopMs) != 0) LOG_VXMM(LOG_WARNING, "Mutex watching thread did not stop in time");
    m_watcher.reset();
  }
  m_transcoder.reset();
}
