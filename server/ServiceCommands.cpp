/*
 * Turns the results of CServiceHost into the exit codes and log lines of the service command
 * words. Each method makes its host call, maps the errno-style result to a code of its own and
 * logs the outcome; some failures also go to the event log through SvcReportEvent. The codes are
 * chosen per word, so 2 or 3 must be read together with the command that returned it.
 */
#include "server/ServiceCommands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "kit/LogManager.h"
#include "server/ServerLogging.h"

namespace {

constexpr int kStopFailed = 1;

}  // namespace

// The member initializers rely on m_host being set here, since the methods use it without a null
// check.
CServiceCommands::CServiceCommands(std::unique_ptr<CServiceHost> host, std::string program)
    : m_host(host ? std::move(host) : CServiceHost::Create()), m_program(std::move(program)) {}

int CServiceCommands::SvcInstall() {
  // Checked before the host is called, so an empty path leaves the installed state untouched.
  if (m_program.empty()) {
    LOG_VXMM(LOG_SEVERE, "Cannot install service (%d)", ENOENT);
    SvcReportEvent("SvcInstall", 1);
    return 1;
  }
  const int rc = m_host->Install(m_program);
  if (rc != 0) {
    LOG_VXMM(LOG_SEVERE, "CreateService failed (%d)", rc);
    SvcReportEvent("SvcInstall", 3);
    return 3;
  }
  LOG_VXMM(LOG_INFO, "Service installed successfully");
  return 0;
}

int CServiceCommands::SvcUninstall() {
  const int rc = m_host->Uninstall();
  // A service that is not installed gets its own code, 2, while any other removal failure becomes
  // 1.
  if (rc == ENOENT) {
    LOG_VXMM(LOG_SEVERE, "OpenService failed (%d)", rc);
    SvcReportEvent("SvcUninstall", 2);
    return 2;
  }
  if (rc != 0) {
    LOG_VXMM(LOG_SEVERE, "DeleteService failed (%d)", rc);
    return 1;
  }
  LOG_VXMM(LOG_INFO, "Service deleted successfully");
  return 0;
}

// Success returns from inside the switch; every other case sets result and falls out to the event
// report below. Already running is logged as information only, yet still returns 4.
int CServiceCommands::ServiceStart() {
  int result = 0;
  const int rc = m_host->Start();
  switch (rc) {
    case 0:
      LOG_VXMM(LOG_INFO, "Service started successfully.");
      return 0;
    case ENOENT:
      LOG_VXMM(LOG_SEVERE, "OpenService failed (%d)", rc);
      result = 2;
      break;
    case EALREADY:
      LOG_VXMM(LOG_INFO, "Cannot start the service because it is already running");
      result = 4;
      break;
    case ECHILD:
    case ETIMEDOUT:
      LOG_VXMM(LOG_SEVERE, "Service not started. ");
      LOG_VXMM(LOG_SEVERE, "  Current State: %d", m_host->IsRunning() ? 2 : 1);  // start pending, stopped
      // A negative last exit code is replaced by rc, so a timeout without one logs the value of
      // ETIMEDOUT.
      LOG_VXMM(LOG_SEVERE, "  Exit Code: %d", m_host->LastExitCode() >= 0 ? m_host->LastExitCode() : rc);
      result = 9;
      break;
    default:
      LOG_VXMM(LOG_SEVERE, "StartService failed (%d)", rc);
      result = 7;
      break;
  }
  SvcReportEvent("ServiceStart", static_cast<unsigned long>(result));
  return result;
}

int CServiceCommands::ServiceStopAsAdmin() {
  // Stopping a stopped service counts as success and never reaches Stop.
  if (!m_host->IsRunning()) {
    LOG_VXMM(LOG_INFO, "Service is already stopped.");
    return 0;
  }
  const int rc = m_host->Stop();
  if (rc == ETIMEDOUT) {
    LOG_VXMM(LOG_SEVERE, "Wait timed out");
    return kStopFailed;
  }
  if (rc != 0) {
    LOG_VXMM(LOG_SEVERE, "ControlService failed (%d)", rc);
    return kStopFailed;
  }
  LOG_VXMM(LOG_INFO, "Service stopped successfully");
  return 0;
}

int CServiceCommands::ServiceStop() {
  const int result = ServiceStopAsAdmin();
  if (result == 0) LOG_VXMM(LOG_INFO, "Service stopped successfully");
  return result;
}

// Shared by both start type words, so they return the same codes.
int CServiceCommands::SetStartType(bool automatic) {
  const int rc = m_host->SetAutomatic(automatic);
  if (rc == ENOENT) {
    LOG_VXMM(LOG_SEVERE, "OpenService failed (%d)\n", rc);
    return 2;
  }
  if (rc != 0) {
    LOG_VXMM(LOG_SEVERE, "ChangeServiceConfig failed (%d)", rc);
    return 3;
  }
  return 0;
}

int CServiceCommands::ServiceSetRunAuto() { return SetStartType(true); }
int CServiceCommands::ServiceSetRunManual() { return SetStartType(false); }

int CServiceCommands::SvcSetDACL() {
  std::printf("Service access unchanged: a per-user service is started and stopped by its own user\n");
  return 0;
}
