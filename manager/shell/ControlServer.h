#pragma once
// The server button of the main toolbar: "Stop Server" while the service runs
// (4), "Start Server" while it is stopped (1) or not installed (started by
// installing it first), "Pending..." in every other state.
#include <cstdint>

#include "manager/shell/StateButton.h"

class CControlServer : public CStateButton {
  Q_OBJECT
public:
  CControlServer(CCommandRegistry& registry, QObject* parent);
  // True when the command changed.
  bool SetState(uint32_t serviceState);
};
