#pragma once
// A placeholder in a popup menu that replaces itself, each time the popup is
// about to show, by a list of items built at that moment: the items of the
// previous showing (the run of actions after the placeholder whose command id
// lies in the list's range) are removed, the placeholder is hidden and the new
// items follow it. GUI thread only.
#include <QObject>
#include <QString>

class CCommandRegistry;
class QAction;
class QMenu;

class CListControl : public QObject {
  Q_OBJECT
public:
  // `placeholder` belongs to `menu`; items have ids in [firstId, lastId].
  CListControl(CCommandRegistry& registry, QMenu* menu, QAction* placeholder, int firstId, int lastId);

  // Rebuilds the items (the menu calls it before it shows).
  void Layout();
  QAction* Placeholder() const { return m_placeholder; }
  // The items now shown, in order.
  QList<QAction*> Items() const;

protected:
  virtual void AddItems() = 0;
  // Inserts a registry action of `id` after the items added so far.
  QAction* AddCommand(int id, const QString& caption);
  // Inserts `action` (made by the caller, parent the menu) likewise.
  QAction* AddAction(QAction* action);
  CCommandRegistry& Registry() const { return m_registry; }
  QMenu* Menu() const { return m_menu; }

private:
  bool InRange(const QAction* action) const;

  CCommandRegistry& m_registry;
  QMenu* m_menu;
  QAction* m_placeholder;
  int m_firstId;
  int m_lastId;
  QAction* m_last = nullptr;
};

// A caption for a menu: '&' doubled, so that it shows and makes no mnemonic.
QString MenuCaption(const QString& text);
