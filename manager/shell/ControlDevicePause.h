#pragma once
// The remote player's pause button: "Pause Playback" (true) or "Resume Playback" (false).
#include "manager/shell/StateButton.h"

class CControlDevicePause : public CStateButton {
  Q_OBJECT
public:
  CControlDevicePause(CCommandRegistry& registry, QObject* parent);
  // The Remote Player pane's own button, carried out by `target`.
  CControlDevicePause(ICommandTarget& target, QObject* parent);
  // True when the command changed.
  bool SetState(bool pause);
};
