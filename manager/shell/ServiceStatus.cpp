#include "manager/shell/ServiceStatus.h"

#include "platform/PidFile.h"
#include "platform/ServiceHost.h"

uint32_t CServiceHostStatus::GetServiceStatus() {
  const SServiceIdentity identity;
  if (!CServiceHost::Create(identity)->IsInstalled()) return vxm::service::kNotInstalled;
  const bool running = vxm::CPidFile::Holder(CServiceHost::PidFilePath(identity.name)) != 0;
  return running ? vxm::service::kRunning : vxm::service::kStopped;
}
