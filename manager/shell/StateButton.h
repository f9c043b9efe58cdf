#pragma once
// A command-bar button whose command, caption and picture follow a state: the
// server button of the main toolbar and the play, pause and mute buttons of the
// remote player (the main window's, and the Remote Player pane's own). Clicking
// it carries out its current command through the registry, or through the
// pane's command target; its enable state is that command's. GUI thread only.
#include <QObject>

#include <functional>

#include "manager/shell/CommandTarget.h"

class CCommandRegistry;
class QAction;

class CStateButton : public QObject {
  Q_OBJECT
public:
  // One state: the command it carries out and the string of its caption.
  struct SFace {
    int commandId;
    int captionId;
  };

  CStateButton(CCommandRegistry& registry, int initialCommand, QObject* parent);
  // A button of a view's own toolbar: `target` (which must outlive it) carries
  // the commands out and, handed this button, switches its state.
  CStateButton(ICommandTarget& target, int initialCommand, QObject* parent);

  // The button's action, for a toolbar or menu to hold.
  QAction* Action() const { return m_action; }
  int CommandId() const { return m_face.commandId; }
  // Reloads caption and tooltip in the language in use.
  void Retranslate();
  // Runs the current command's enable rule on the button.
  void Update();
  // Asks the command's owner for its state with this button, so that the
  // owner switches it; then enables it by the command it shows.
  void Refresh();

Q_SIGNALS:
  // The command changed, so the bar that holds the button redraws it.
  void Redraw();

protected:
  // Shows `face`; true when its command differs from the one shown.
  bool Show(const SFace& face);

private:
  using Execute = std::function<void(int id)>;
  using State = std::function<CCommandState(int id, CStateButton* control)>;
  CStateButton(Execute execute, State state, int initialCommand, QObject* parent);

  Execute m_execute;
  State m_state;
  QAction* m_action;
  SFace m_face;
};
