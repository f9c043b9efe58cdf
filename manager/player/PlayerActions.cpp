/*
 * Keeps toolbar actions by command id and brings them in line with the command target. Plain
 * actions send their command to the target and take their enabled and checked state from it; state
 * buttons refresh themselves. Each trigger ends in Update, because one command can change the
 * state of others.
 */
#include "manager/player/PlayerActions.h"

#include <QAction>

#include "manager/shell/CommandIcons.h"
#include "manager/shell/Msg.h"
#include "manager/shell/StateButton.h"

namespace {

// "prompt\ntip": the tip is the button's text, the prompt its status line.
void ApplyText(QAction& action, int id) {
  const QString text = CMsg(id).Text();
  const qsizetype split = text.indexOf(QLatin1Char('\n'));
  // "Play the file\nPlay" gives the text "Play" and the status tip "Play the file"; a string
  // without a line break serves as both.
  action.setText(split < 0 ? text : text.mid(split + 1));
  action.setStatusTip(split < 0 ? text : text.left(split));
}

}  // namespace

QAction* CPlayerActions::Add(int id) {
  QAction* action = m_bar->addAction(QString());
  ApplyText(*action, id);
  action->setIcon(CCommandIcons::Icon(id));
  // The lambda holds `this`, so this object must still exist whenever an action of the bar is
  // triggered.
  QObject::connect(action, &QAction::triggered, m_bar, [this, id] {
    m_target.OnCommand(id);
    Update();
  });
  m_actions[id] = action;
  return action;
}

QAction* CPlayerActions::AddButton(CStateButton* button, int id) {
  QAction* action = button->Action();
  m_bar->addAction(action);
  // This connection only refreshes the actions; it sends no command itself.
  QObject::connect(action, &QAction::triggered, m_bar, [this] { Update(); });
  m_actions[id] = action;
  // The id is now in both maps; Update and Retranslate look here to tell a state button from a
  // plain action.
  m_buttons[id] = button;
  return action;
}

void CPlayerActions::Update() {
  for (const auto& [id, action] : m_actions) {
    if (const auto button = m_buttons.find(id); button != m_buttons.end()) {
      button->second->Refresh();
      continue;
    }
    CCommandState state;
    m_target.OnUpdateCommand(id, state);
    action->setEnabled(state.enabled);
    // Set before the check mark, which shows only on a checkable action.
    action->setCheckable(id == 32901);
    action->setChecked(state.checked);
  }
}

void CPlayerActions::Retranslate() {
  for (const auto& [id, action] : m_actions) {
    if (const auto button = m_buttons.find(id); button != m_buttons.end())
      button->second->Retranslate();  // its caption follows its state
    else
      ApplyText(*action, id);
  }
}

QAction* CPlayerActions::Find(int id) const {
  const auto it = m_actions.find(id);
  return it == m_actions.end() ? nullptr : it->second;
}

CStateButton* CPlayerActions::Button(int id) const {
  const auto it = m_buttons.find(id);
  return it == m_buttons.end() ? nullptr : it->second;
}
