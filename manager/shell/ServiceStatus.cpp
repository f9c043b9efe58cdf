/*
 * Reduces the queried service state to one code; "not installed" is tested before the running
 * flag.
 */
#include "manager/shell/ServiceStatus.h"

#include "platform/ServiceState.h"

uint32_t CServiceHostStatus::GetServiceStatus() {
  const SServiceState state = QueryServiceState();
  if (!state.installed) return vxm::service::kNotInstalled;
  return state.running ? vxm::service::kRunning : vxm::service::kStopped;
}
