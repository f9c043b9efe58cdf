#pragma once
// The remote player's mute button: "Mute" (true) or "Unmute" (false); setting it also enables it.
#include "manager/shell/StateButton.h"

class CControlDeviceMute : public CStateButton {
  Q_OBJECT
public:
  CControlDeviceMute(CCommandRegistry& registry, QObject* parent);
  // The Remote Player pane's own button, carried out by `target`.
  CControlDeviceMute(ICommandTarget& target, QObject* parent);
  // True when the command changed.
  bool SetState(bool mute);
};
