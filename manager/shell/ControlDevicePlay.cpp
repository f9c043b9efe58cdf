/*
 * Keeps one button switching between the play and stop commands. Both constructors start it on
 * play; SetState returns what Show reports and leaves the enabled state alone.
 */
#include "manager/shell/ControlDevicePlay.h"

#include <QAction>

#include "manager/shell/CommandIds.h"

CControlDevicePlay::CControlDevicePlay(CCommandRegistry& registry, QObject* parent)
    : CStateButton(registry, vxm::cmd::kPlayerPlay, parent) {
  Show({vxm::cmd::kPlayerPlay, 737});
}

CControlDevicePlay::CControlDevicePlay(ICommandTarget& target, QObject* parent)
    : CStateButton(target, vxm::cmd::kPlayerPlay, parent) {
  Show({vxm::cmd::kPlayerPlay, 737});
}

bool CControlDevicePlay::SetState(bool play) {
  const bool changed = play ? Show({vxm::cmd::kPlayerPlay, 737}) : Show({vxm::cmd::kPlayerStop, 673});
  return changed;
}
