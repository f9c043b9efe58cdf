#pragma once
// The remote player's play button: "Play" (true) or "Stop" (false).
#include "manager/shell/StateButton.h"

class CControlDevicePlay : public CStateButton {
  Q_OBJECT
public:
  CControlDevicePlay(CCommandRegistry& registry, QObject* parent);
  // The Remote Player pane's own button, carried out by `target`.
  CControlDevicePlay(ICommandTarget& target, QObject* parent);
  // True when the command changed.
  bool SetState(bool play);
};
