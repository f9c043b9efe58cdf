/*
 * Rebuilds the run of items behind a hidden placeholder, with m_last as the moving insertion
 * point. AddItems must run through Layout, which sets that point; while it is null, items would
 * land at the top of the menu.
 */
#include "manager/shell/ListControl.h"

#include <QAction>
#include <QMenu>

#include "manager/shell/CommandRegistry.h"

QString MenuCaption(const QString& text) {
  QString caption = text;
  return caption.replace(u'&', QStringLiteral("&&"));
}

CListControl::CListControl(CCommandRegistry& registry, QMenu* menu, QAction* placeholder, int firstId, int lastId)
    : QObject(menu), m_registry(registry), m_menu(menu), m_placeholder(placeholder), m_firstId(firstId),
      m_lastId(lastId) {}

bool CListControl::InRange(const QAction* action) const {
  bool isCommand = false;
  // An action without an id, such as a plain separator, is out of range and so ends the run.
  const int id = action->property(CCommandRegistry::kIdProperty).toInt(&isCommand);
  return isCommand && id >= m_firstId && id <= m_lastId;
}

QList<QAction*> CListControl::Items() const {
  QList<QAction*> items;
  const QList<QAction*> actions = m_menu->actions();
  // A placeholder missing from the menu gives -1 + 1 = 0, and i > 0 then yields an empty list.
  for (qsizetype i = actions.indexOf(m_placeholder) + 1; i > 0 && i < actions.size() && InRange(actions[i]); ++i)
    items.append(actions[i]);
  return items;
}

void CListControl::Layout() {
  for (QAction* item : Items()) {
    m_menu->removeAction(item);
    item->deleteLater();
  }
  m_placeholder->setVisible(false);
  m_last = m_placeholder;
  AddItems();
}

QAction* CListControl::AddAction(QAction* action) {
  const QList<QAction*> actions = m_menu->actions();
  const qsizetype next = actions.indexOf(m_last) + 1;
  // A null position appends: with m_last at index 2 of 3 actions, next is 3.
  m_menu->insertAction(next < actions.size() ? actions[next] : nullptr, action);
  m_last = action;
  return action;
}

QAction* CListControl::AddCommand(int id, const QString& caption) {
  QAction* action = m_registry.MakeAction(id, m_menu);
  if (!action) return nullptr;
  action->setText(MenuCaption(caption));
  return AddAction(action);
}
