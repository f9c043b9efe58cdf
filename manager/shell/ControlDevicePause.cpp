/*
 * Keeps one button switching between the pause and resume commands. Both constructors start it on
 * pause; SetState returns what Show reports and leaves the enabled state alone.
 */
#include "manager/shell/ControlDevicePause.h"

#include <QAction>

#include "manager/shell/CommandIds.h"

CControlDevicePause::CControlDevicePause(CCommandRegistry& registry, QObject* parent)
    : CStateButton(registry, vxm::cmd::kPlayerPause, parent) {
  Show({vxm::cmd::kPlayerPause, 671});
}

CControlDevicePause::CControlDevicePause(ICommandTarget& target, QObject* parent)
    : CStateButton(target, vxm::cmd::kPlayerPause, parent) {
  Show({vxm::cmd::kPlayerPause, 671});
}

bool CControlDevicePause::SetState(bool pause) {
  const bool changed = pause ? Show({vxm::cmd::kPlayerPause, 671}) : Show({vxm::cmd::kPlayerResume, 672});
  return changed;
}
