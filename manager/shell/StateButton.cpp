/*
 * Keeps one QAction in step with a face, which pairs a command id with a caption id. The public
 * constructors wrap their registry or target into two functions, one to execute and one to ask for
 * state, and the other methods use only these. Refresh hands the button to the command's owner,
 * which may change the face during that call; a click then runs whichever command the face holds.
 */
#include "manager/shell/StateButton.h"

#include <QAction>

#include "manager/shell/CommandIcons.h"
#include "manager/shell/CommandRegistry.h"
#include "manager/shell/Msg.h"

CStateButton::CStateButton(CCommandRegistry& registry, int initialCommand, QObject* parent)
    : CStateButton([&registry](int id) { registry.Execute(id); },
                   [&registry](int id, CStateButton* control) { return registry.State(id, control); }, initialCommand,
                   parent) {}

CStateButton::CStateButton(ICommandTarget& target, int initialCommand, QObject* parent)
    : CStateButton(
          [&target](int id) {
            CCommandState state;
            // The rule is asked again at the click, as the action's enabled flag is only as fresh
            // as the last Update or Refresh.
            if (target.OnUpdateCommand(id, state) && state.enabled) target.OnCommand(id);
          },
          [&target](int id, CStateButton* control) {
            CCommandState state;
            state.control = control;
            if (!target.OnUpdateCommand(id, state)) state = {};
            state.control = nullptr;
            return state;
          },
          initialCommand, parent) {}

CStateButton::CStateButton(Execute execute, State state, int initialCommand, QObject* parent)
    : QObject(parent), m_execute(std::move(execute)), m_state(std::move(state)), m_action(new QAction(this)),
      m_face{initialCommand, 0} {
  connect(m_action, &QAction::triggered, this, [this] { m_execute(m_face.commandId); });
  m_action->setIcon(CCommandIcons::Icon(initialCommand));
}

bool CStateButton::Show(const SFace& face) {
  // The first face has caption 0, so a first Show with a real caption goes through even when the
  // command is unchanged.
  if (face.commandId == m_face.commandId && face.captionId == m_face.captionId) return false;
  m_face = face;
  m_action->setIcon(CCommandIcons::Icon(face.commandId));
  Retranslate();
  Q_EMIT Redraw();
  return true;
}

void CStateButton::Retranslate() {
  if (m_face.captionId == 0) return;
  m_action->setText(CMsg(m_face.captionId));
  const QString prompt = CMsg(m_face.commandId);
  // The command's text is a status line, a line break and a tooltip: "Starts playback\nPlay" gives
  // the tooltip "Play". Without a break the caption serves as tooltip.
  const qsizetype lineBreak = prompt.indexOf(u'\n');
  m_action->setToolTip(lineBreak < 0 ? m_action->text() : prompt.mid(lineBreak + 1));
  m_action->setStatusTip(lineBreak < 0 ? prompt : prompt.left(lineBreak));
}

void CStateButton::Update() { m_action->setEnabled(m_state(m_face.commandId, nullptr).enabled); }

void CStateButton::Refresh() {
  const int shown = m_face.commandId;
  bool enabled = m_state(shown, this).enabled;
  // The owner switched the face, so the first answer belongs to the old command. The second query
  // passes no button and so asks for the state alone.
  if (m_face.commandId != shown) enabled = m_state(m_face.commandId, nullptr).enabled;
  m_action->setEnabled(enabled);
}
