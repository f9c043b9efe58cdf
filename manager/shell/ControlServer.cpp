/*
 * Picks the button's command from the service state. A service that is not installed shares the
 * start command, and any state not listed falls to the pending one.
 */
#include "manager/shell/ControlServer.h"

#include "manager/shell/CommandIds.h"
#include "manager/shell/ServiceStatus.h"

CControlServer::CControlServer(CCommandRegistry& registry, QObject* parent)
    : CStateButton(registry, vxm::cmd::kServerControl, parent) {}

bool CControlServer::SetState(uint32_t serviceState) {
  switch (serviceState) {
    case vxm::service::kRunning: return Show({vxm::cmd::kStopServer, 605});
    case vxm::service::kStopped:
    case vxm::service::kNotInstalled: return Show({vxm::cmd::kStartServer, 604});
    default: return Show({vxm::cmd::kServerPending, 606});
  }
}
