// Shutdown of the manager (CVexmiraMediaApp::StopThreads and ExitInstance).
#include <FreeImage.h>
#include <QCoreApplication>

#include <cerrno>
#include <chrono>

#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DBHelper.h"
#include "core/db/ProgramLogging.h"
#include "core/devices/DBMediaServerListener.h"
#include "core/devices/Devices.h"
#include "core/info/ThreadDownloadImage.h"
#include "core/player/DBCtrlPoint.h"
#include "core/player/VXMMediaController.h"
#include "kit/LogManager.h"
#include "manager/player/PlayerNotifier.h"
#include "manager/player/ThreadPlayerDirectory.h"
#include "manager/shell/MainFrame.h"
#include "core/scan/WorkerThreads.h"
#include "manager/shell/SingleInstance.h"
#include "manager/shell/StopSignals.h"
#include "manager/shell/VexmiraMediaApp.h"
#include "manager/shell/WindowNotifier.h"
#include "platform/Spawn.h"

namespace {

constexpr bool kManagerSide = false;
// The longest the shutdown waits for all remote players together.
constexpr std::chrono::milliseconds kPlayerStopLimit{5000};

}  // namespace

void CVexmiraMediaApp::StopThreads() {
  if (m_stopBegun.exchange(true)) return;
  if (m_frame && m_frame->isVisible()) m_frame->hide();
  if (m_playerDirectory) m_playerDirectory->Close();  // no new players from here on
  m_stopper = std::thread([this] {
    StopThreadsNow();
    // The worker's own connections end with it; the GUI thread closes the rest.
    CDB::CloseDB(false);
    CDBHelper::CloseDB(false);
    CDBConfig::CloseDB(false);
    if (QCoreApplication* app = QCoreApplication::instance())
      QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
  });
}

// What uses a thread stops before that thread: the scheduler and the file
// queue are told first; the remote players end before the control point
// stops, and the controller and the listener leave it first; the control
// point stops before the threads the listener's icon downloads write
// through. The controller, the control point and the device definitions go
// in ExitInstance, after the windows that may still read them. Any thread,
// once start-up has ended.
void CVexmiraMediaApp::StopThreadsNow() {
  if (m_threads) m_threads->BeginStop();
  StopPlayers();
  if (m_ctrlPoint) {
    if (m_listener) m_ctrlPoint->RemoveListener(m_listener.get());
    if (m_controller) m_ctrlPoint->RemoveListener(m_controller.get());
    m_ctrlPoint->Stop();
  }
  m_listener.reset();
  // Icon downloads store into the databases, which the exit closes.
  if (!CThreadDownloadImage::WaitForRunning(9000)) LOG_VXMM(LOG_WARNING, "Device icon downloads still running");
  if (m_threads) m_threads->Stop();
}

// The players the renderer list made end before the controller they drive.
void CVexmiraMediaApp::StopPlayers() {
  if (m_playerDirectory) m_playerDirectory->StopPlayers(kPlayerStopLimit);
}

// The windows go first (the player panes use the directory), then the
// players' objects, the controller they drove and the stopped control point.
void CVexmiraMediaApp::ReleaseRemotePlayer() {
  m_frame.reset();
  m_rendererNotifier.reset();
  m_playerDirectory.reset();
  m_remotePlayers.clear();
  m_controller.reset();
  m_ctrlPoint.reset();
  m_playerNotifier.reset();
}

int CVexmiraMediaApp::ExitInstance(int exitCode) {
  if (m_stopper.joinable()) {
    m_stopper.join();
  } else {
    if (m_playerDirectory) m_playerDirectory->Close();
    StopThreadsNow();
  }
  // Walks or file threads left behind blocked in the kernel (a dead network
  // mount) keep the worker threads' objects, the device definitions and the
  // other threads' database connections until the process ends.
  const bool leftBehind = m_threads && m_threads->LeftBehind();
  if (leftBehind)
    static_cast<void>(m_threads.release());
  else
    m_threads.reset();
  m_frameNotifier.reset();
  m_devicesNotifier.reset();
  ReleaseRemotePlayer();
  if (leftBehind)
    static_cast<void>(m_devices.release());
  else
    m_devices.reset();
  m_splash.Close(nullptr);
  if (m_freeImage && !leftBehind) FreeImage_DeInitialise();
  m_freeImage = false;
  CDB::CloseDB(!leftBehind);
  CDBHelper::CloseDB(!leftBehind);
  CDBConfig::CloseDB(!leftBehind);
  if (!PendingDatabaseFolder.isEmpty()) RunDatabaseMove();
  CProgramLogging::Closing("CVexmiraMediaApp::ExitInstance");
  m_stopSignals.reset();
  return exitCode;
}

// The server program moves the databases once this manager has ended (it
// waits for the single-instance lock); the folder is one argument, whatever
// it holds.
void CVexmiraMediaApp::RunDatabaseMove() {
  const std::string folder = PendingDatabaseFolder.toStdString();
  LOG_VXMM(LOG_INFO, "Special server request: %s", folder.c_str());
  const std::string server = (ProgramFolder() + QStringLiteral("VexmiraMediaServer")).toStdString();
  if (vxm::SpawnDetached({server, "movedbs", folder}, {}) == 0)
    LOG_VXMM(LOG_SEVERE, "Execution error: %ld", static_cast<long>(errno));
}
