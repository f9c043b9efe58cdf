// Shutdown of the manager (CVexmiraMediaApp::StopThreads and ExitInstance).
#include <FreeImage.h>
#include <QCoreApplication>

#include <cerrno>

#include "core/db/DB.h"
#include "core/db/DBConfig.h"
#include "core/db/DBHelper.h"
#include "core/db/ProgramLogging.h"
#include "core/devices/DBMediaServerListener.h"
#include "core/devices/Devices.h"
#include "kit/ControlPoint.h"
#include "kit/LogManager.h"
#include "manager/shell/MainFrame.h"
#include "core/scan/WorkerThreads.h"
#include "manager/shell/SingleInstance.h"
#include "manager/shell/StopSignals.h"
#include "manager/shell/VexmiraMediaApp.h"
#include "manager/shell/WindowNotifier.h"
#include "platform/Spawn.h"

namespace {

constexpr bool kManagerSide = false;

}  // namespace

void CVexmiraMediaApp::StopThreads() {
  if (m_stopBegun.exchange(true)) return;
  if (m_frame && m_frame->isVisible()) m_frame->hide();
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
// queue are told first, the control point and its listener go before the
// threads the listener's icon downloads write through, the device
// definitions last (in ExitInstance, with the objects the GUI thread may
// still look at). Any thread, once start-up has ended.
void CVexmiraMediaApp::StopThreadsNow() {
  if (m_threads) m_threads->BeginStop();
  if (m_ctrlPoint) {
    if (m_listener) m_ctrlPoint->RemoveListener(m_listener.get());
    m_ctrlPoint->Stop();
    m_ctrlPoint.reset();
  }
  m_listener.reset();
  if (m_threads) m_threads->Stop();
}

int CVexmiraMediaApp::ExitInstance(int exitCode) {
  if (m_stopper.joinable())
    m_stopper.join();
  else
    StopThreadsNow();
  m_threads.reset();
  m_devices.reset();
  m_frameNotifier.reset();
  m_devicesNotifier.reset();
  m_frame.reset();
  m_splash.Close(nullptr);
  if (m_freeImage) FreeImage_DeInitialise();
  m_freeImage = false;
  CDB::CloseDB(true);
  CDBHelper::CloseDB(true);
  CDBConfig::CloseDB(true);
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
