#pragma once
// The toolbar actions of the player views: one QAction per command, with the
// short text of the command's string, carried out and enabled through the
// view's own command target.
#include <QToolBar>

#include <map>

#include "manager/shell/CommandTarget.h"

class CPlayerActions {
public:
  CPlayerActions(QToolBar* bar, ICommandTarget& target) : m_bar(bar), m_target(target) {}
  QAction* Add(int id);
  // Runs every action's enable rule.
  void Update();
  // The texts again in the language in use.
  void Retranslate();
  QAction* Find(int id) const;

private:
  QToolBar* m_bar;
  ICommandTarget& m_target;
  std::map<int, QAction*> m_actions;
};
