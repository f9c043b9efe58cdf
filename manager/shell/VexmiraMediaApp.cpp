/*
 * Registers the application object for Instance(), ends what still runs when the object goes, runs
 * outside programs under a time limit, and maps device ids to remote-player threads. The object's
 * pointer is atomic, so other threads can fetch it; the map has no lock and is for the GUI thread.
 */
#include "manager/shell/VexmiraMediaApp.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

#include <atomic>
#include <cinttypes>
#include <cstring>

#include "core/devices/DBMediaServerListener.h"
#include "core/devices/Devices.h"
#include "core/player/DBCtrlPoint.h"
#include "core/player/VXMMediaController.h"
#include "kit/LogManager.h"
#include "manager/player/PlayerNotifier.h"
#include "manager/player/ThreadPlayerDirectory.h"
#include "manager/shell/MainFrame.h"
#include "core/scan/WorkerThreads.h"
#include "manager/shell/SingleInstance.h"
#include "manager/shell/StopSignals.h"
#include "manager/shell/WindowNotifier.h"
#include "platform/Redirector.h"
#include "platform/Spawn.h"

namespace {

std::atomic<CVexmiraMediaApp*> g_app{nullptr};

// False also while no QCoreApplication exists.
bool OnGuiThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

}  // namespace

// m_language is built from the member, not from the moved-out parameter, so the class must declare
// m_programPath before m_language.
CVexmiraMediaApp::CVexmiraMediaApp(QString programPath)
    : m_programPath(std::move(programPath)), m_language(m_programPath) {
  g_app.store(this);
}

// The stopper is joined first, because destroying a std::thread that is still joinable terminates
// the program.
CVexmiraMediaApp::~CVexmiraMediaApp() {
  // A start-up left without ExitInstance still ends its threads first.
  if (m_stopper.joinable()) m_stopper.join();
  if (m_playerDirectory) m_playerDirectory->Close();
  StopThreadsNow();
  // The worker threads were given m_devices by reference and the window notifiers by pointer, so
  // they go while those members still exist.
  m_threads.reset();
  ReleaseRemotePlayer();  // the threads belong to the player directory
  CVexmiraMediaApp* self = this;
  // Clears the pointer only if it still names this object.
  g_app.compare_exchange_strong(self, nullptr);
}

CVexmiraMediaApp* CVexmiraMediaApp::Instance() { return g_app.load(); }

QString CVexmiraMediaApp::ProgramFolder() const { return QFileInfo(m_programPath).absolutePath() + u'/'; }

bool CVexmiraMediaApp::executeCommandLine(const std::vector<std::string>& argv, std::chrono::milliseconds limit,
                                          int& exitCode) {
  // The joined text is for the log; the program itself is started from `argv`.
  const std::string command = CRedirector::JoinCommandLine(argv);
  if (OnGuiThread()) {
    LOG_VXMM(LOG_SEVERE, "Refused to wait for a command on the user-interface thread: %s", command.c_str());
    return false;
  }
  // The tests run in this order so that argv[0] and its first character are read only when they
  // exist.
  if (argv.empty() || argv[0].empty() || argv[0][0] != '/') {
    LOG_VXMM(LOG_SEVERE, "Failed to start the command\nCommand=%s\nMessage=%s\n", command.c_str(),
             "the program is not given by its full path");
    return false;
  }
  const vxm::CRunOutcome outcome = vxm::RunWithTimeLimit(argv, limit);
  if (!outcome.started) {
    LOG_VXMM(LOG_SEVERE, "Failed to start the command\nCommand=%s\nMessage=%s\n", command.c_str(),
             std::strerror(outcome.startError));
    return false;
  }
  if (outcome.timedOut) {
    LOG_VXMM(LOG_WARNING, "Command killed after %lld ms: %s", static_cast<long long>(limit.count()),
             command.c_str());
    return false;
  }
  if (!outcome.exited) {
    LOG_VXMM(LOG_WARNING, "Executed command but couldn't get exit code: %s", command.c_str());
    return false;
  }
  // A non-zero exit code also returns true, so the caller has to check `exitCode` itself.
  exitCode = outcome.exitCode;
  return true;
}

CThreadRemotePlayer* CVexmiraMediaApp::GetThreadRemotePlayer(int64_t deviceId) const {
  // find, unlike operator[], adds no null entry for an unknown device.
  const auto found = m_remotePlayers.find(deviceId);
  if (found != m_remotePlayers.end()) return found->second;
  LOG_VXMM(LOG_WARNING, "Remote player thread not found for device: %" PRId64, deviceId);
  return nullptr;
}

void CVexmiraMediaApp::SetThreadRemotePlayer(int64_t deviceId, CThreadRemotePlayer* thread) {
  // Replaces an earlier entry for the device. The map holds plain pointers, so the replaced thread
  // is neither stopped nor deleted here.
  m_remotePlayers[deviceId] = thread;
}
