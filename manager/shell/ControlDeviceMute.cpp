/*
 * Keeps one button switching between the mute and unmute commands. Both constructors start it on
 * mute, and SetState hands Show a command and its number together, so the two change as a pair.
 */
#include "manager/shell/ControlDeviceMute.h"

#include <QAction>

#include "manager/shell/CommandIds.h"

CControlDeviceMute::CControlDeviceMute(CCommandRegistry& registry, QObject* parent)
    : CStateButton(registry, vxm::cmd::kPlayerMute, parent) {
  Show({vxm::cmd::kPlayerMute, 732});
}

CControlDeviceMute::CControlDeviceMute(ICommandTarget& target, QObject* parent)
    : CStateButton(target, vxm::cmd::kPlayerMute, parent) {
  Show({vxm::cmd::kPlayerMute, 732});
}

bool CControlDeviceMute::SetState(bool mute) {
  const bool changed = mute ? Show({vxm::cmd::kPlayerMute, 732}) : Show({vxm::cmd::kPlayerUnmute, 733});
  Action()->setEnabled(true);
  return changed;
}
