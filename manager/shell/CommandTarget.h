#pragma once
// What the main frame hands a view with each command it routes there: the
// command itself, and its enable rule's state to fill in. The views of the
// main window (folder tree, item list, client devices, renderers, playlist)
// implement ICommandTarget. GUI thread only.
#include <QString>

class CStateButton;

struct CCommandState {
  bool enabled = false;
  bool checked = false;
  // Why a disabled command is, where its rule tells: its entries' tooltip and status text.
  QString reason;
  // The frame's own state button for this command (play, pause, mute), for
  // the view to switch between its two states; null for other commands.
  CStateButton* control = nullptr;
};

class ICommandTarget {
public:
  virtual ~ICommandTarget() = default;
  // Carries out command `id`; false when the target does not handle it.
  virtual bool OnCommand(int id) = 0;
  // The enable rule of `id`: fills `state` (it starts disabled and unchecked);
  // false when the target has no rule for it (the command stays disabled).
  virtual bool OnUpdateCommand(int id, CCommandState& state) = 0;
};
