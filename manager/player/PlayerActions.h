#pragma once
// The toolbar actions of the player views: one QAction per command, with the
// short text of the command's string, carried out and enabled through the
// view's own command target; and the state buttons (play, pause, mute) whose
// command follows the renderer's state, switched by the same target.
#include <QToolBar>

#include <map>

#include "manager/shell/CommandTarget.h"

class CStateButton;

class CPlayerActions {
public:
  CPlayerActions(QToolBar* bar, ICommandTarget& target) : m_bar(bar), m_target(target) {}
  QAction* Add(int id);
  // Puts `button` (made on the same target) on the bar under `id`.
  QAction* AddButton(CStateButton* button, int id);
  // Runs every action's enable rule; the state buttons are switched first.
  void Update();
  // The texts again in the language in use.
  void Retranslate();
  // The action added under `id`.
  QAction* Find(int id) const;
  CStateButton* Button(int id) const;

private:
  QToolBar* m_bar;
  ICommandTarget& m_target;
  std::map<int, QAction*> m_actions;
  std::map<int, CStateButton*> m_buttons;
};
