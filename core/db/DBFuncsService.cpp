// The state and start type of the server's service in the numbers of the
// manager's displays, read from the service host's files (no program runs).
#include "core/db/DBFuncs.h"
#include "kit/LogManager.h"
#include "platform/ServiceState.h"

namespace {

// The errno of a service that is not installed.
constexpr int kNotInstalled = 2;

}  // namespace

int32_t CDBFuncs::GetServiceStartupType() {
  const SServiceState state = QueryServiceState();
  if (!state.installed) {
    LOG_VXMM(LOG_SEVERE, "OpenService failed (%d)\n", kNotInstalled);
    return -1;
  }
  return state.automatic ? kServiceAutoStart : kServiceDemandStart;
}

uint32_t CDBFuncs::GetServiceStatus() {
  const SServiceState state = QueryServiceState();
  if (!state.installed) {
    LOG_VXMM(LOG_SEVERE, "OpenService failed (%d)\n", kNotInstalled);
    return kServiceUnknown;
  }
  return state.running ? kServiceRunning : kServiceStopped;
}
