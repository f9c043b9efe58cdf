#pragma once
// A command-bar button whose command, caption and picture follow a state: the
// server button of the main toolbar and the play, pause and mute buttons of the
// remote player. Clicking it carries out its current command through the
// registry; its enable state is that command's. GUI thread only.
#include <QObject>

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

  // The button's action, for a toolbar or menu to hold.
  QAction* Action() const { return m_action; }
  int CommandId() const { return m_face.commandId; }
  // Reloads caption and tooltip in the language in use.
  void Retranslate();
  // Runs the current command's enable rule on the button.
  void Update();

Q_SIGNALS:
  // The command changed, so the bar that holds the button redraws it.
  void Redraw();

protected:
  // Shows `face`; true when its command differs from the one shown.
  bool Show(const SFace& face);

private:
  CCommandRegistry& m_registry;
  QAction* m_action;
  SFace m_face;
};
