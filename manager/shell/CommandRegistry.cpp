/*
 * Turns a triggered action into a call on the command's owner and turns the owner's answer back
 * into the look of the action. Both directions start from the table row that Spec finds: Execute
 * asks State first and then calls a frame handler or a view, while UpdateAction copies State's
 * result onto the QAction. Handlers, rules, resolver and texts are set from outside, and the texts
 * must be in place before an action is made, as they are applied only then.
 */
#include "manager/shell/CommandRegistry.h"

#include <QAction>

CCommandRegistry::CCommandRegistry(QObject* parent) : QObject(parent) {}

QAction* CCommandRegistry::NewAction(int id, QObject* parent) {
  auto* action = new QAction(parent);
  action->setProperty(kIdProperty, id);
  if (m_texts) m_texts(action, id);
  // Captures the id, so an action of a range reports its own number and not the first one of its
  // row.
  connect(action, &QAction::triggered, this, [this, id] { Execute(id); });
  return action;
}

QAction* CCommandRegistry::Action(int id) {
  const auto found = m_actions.find(id);
  if (found != m_actions.end()) return found->second;
  if (!Spec(id)) return nullptr;
  QAction* action = NewAction(id, this);
  m_actions.emplace(id, action);
  return action;
}

// The new action is not entered in m_actions, so Actions() leaves it out and its maker has to pass
// it to UpdateActions.
QAction* CCommandRegistry::MakeAction(int id, QObject* parent) { return Spec(id) ? NewAction(id, parent) : nullptr; }

QList<QAction*> CCommandRegistry::Actions() const {
  QList<QAction*> actions;
  for (const auto& [id, action] : m_actions) actions.append(action);
  return actions;
}

void CCommandRegistry::SetHandler(int id, Handler handler) { m_handlers[id] = std::move(handler); }

void CCommandRegistry::SetUpdateHandler(int id, UpdateHandler handler) { m_updates[id] = std::move(handler); }

ICommandTarget* CCommandRegistry::Target(const CCommandSpec& spec) const {
  if (spec.owner == ECommandOwner::kFrame || !m_resolver) return nullptr;
  // Without a gate the pane counts as not in front.
  if (spec.rule == EEnableRule::kViewRuleInFront && !(m_devicesInFront && m_devicesInFront())) return nullptr;
  return m_resolver(spec.owner);
}

CCommandState CCommandRegistry::State(int id, CStateButton* control) {
  CCommandState state;
  state.control = control;
  const CCommandSpec* spec = Spec(id);
  if (!spec) return state;
  const bool frame = spec->owner == ECommandOwner::kFrame;
  switch (spec->rule) {
    case EEnableRule::kAlways:
      state.enabled = !frame || m_handlers.count(spec->firstId) > 0;
      break;
    case EEnableRule::kFrameRule: {
      const auto update = m_updates.find(spec->firstId);
      // A rule alone is not enough: without a handler the command stays disabled.
      if (update != m_updates.end() && m_handlers.count(spec->firstId) > 0) update->second(id, state);
      break;
    }
    case EEnableRule::kViewRule:
    case EEnableRule::kViewRuleInFront:
      // Resetting the state drops whatever a target filled in before it answered false.
      if (ICommandTarget* target = Target(*spec); target && !target->OnUpdateCommand(id, state)) state = {};
      break;
    case EEnableRule::kNever:
      break;
  }
  // The button is only lent to the rule for this call.
  state.control = nullptr;
  return state;
}

void CCommandRegistry::Execute(int id) {
  const CCommandSpec* spec = Spec(id);
  // Asks the rule again, as the action's enabled look may be out of date by now.
  if (!spec || !State(id).enabled) return;
  if (spec->owner == ECommandOwner::kFrame) {
    const auto handler = m_handlers.find(spec->firstId);
    if (handler != m_handlers.end() && handler->second) handler->second(id);
  } else if (ICommandTarget* target = Target(*spec)) {
    target->OnCommand(id);
  }
  Q_EMIT Executed(id);
}

void CCommandRegistry::ShowReason(QAction& action, const QString& reason) {
  // The entry's own texts are kept while a reason stands in for them.
  if (!action.property(kOwnTipProperty).isValid()) {
    if (reason.isEmpty()) return;
    // Saved once only, so a second reason does not overwrite the saved texts with the first
    // reason.
    action.setProperty(kOwnTipProperty, action.toolTip());
    action.setProperty(kOwnPromptProperty, action.statusTip());
  }
  action.setProperty(kReasonProperty, reason);
  action.setToolTip(reason.isEmpty() ? action.property(kOwnTipProperty).toString() : reason);
  action.setStatusTip(reason.isEmpty() ? action.property(kOwnPromptProperty).toString() : reason);
}

void CCommandRegistry::UpdateAction(QAction* action) {
  if (!action) return;
  bool isCommand = false;
  const int id = action->property(kIdProperty).toInt(&isCommand);
  if (!isCommand) return;
  const CCommandState state = State(id);
  action->setEnabled(state.enabled);
  ShowReason(*action, state.enabled ? QString() : state.reason);
  // An action becomes checkable the first time its rule reports a check and stays so, which lets a
  // later update clear the mark. setChecked does not emit triggered, so nothing is executed here.
  if (state.checked) action->setCheckable(true);
  if (action->isCheckable()) action->setChecked(state.checked);
}

void CCommandRegistry::UpdateActions(const QList<QAction*>& actions) {
  for (QAction* action : actions) UpdateAction(action);
}
