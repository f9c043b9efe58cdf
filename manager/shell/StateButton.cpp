#include "manager/shell/StateButton.h"

#include <QAction>

#include "manager/shell/CommandIcons.h"
#include "manager/shell/CommandRegistry.h"
#include "manager/shell/Msg.h"

CStateButton::CStateButton(CCommandRegistry& registry, int initialCommand, QObject* parent)
    : QObject(parent), m_registry(registry), m_action(new QAction(this)), m_face{initialCommand, 0} {
  connect(m_action, &QAction::triggered, this, [this] { m_registry.Execute(m_face.commandId); });
  m_action->setIcon(CCommandIcons::Icon(initialCommand));
}

bool CStateButton::Show(const SFace& face) {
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
  const qsizetype lineBreak = prompt.indexOf(u'\n');
  m_action->setToolTip(lineBreak < 0 ? m_action->text() : prompt.mid(lineBreak + 1));
  m_action->setStatusTip(lineBreak < 0 ? prompt : prompt.left(lineBreak));
}

void CStateButton::Update() { m_action->setEnabled(m_registry.State(m_face.commandId).enabled); }
