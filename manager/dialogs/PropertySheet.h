#pragma once
// A modal sheet of pages with a navigator tree on the left, the page in front
// on the right and OK, Cancel (and, when asked, Help) below. Pages are added
// as factories and made when first shown; leaving a page asks it to validate
// (a refusal keeps it in front); OK validates the page in front and then asks
// every page made so far to apply, in page order; a page never shown writes
// nothing. The options and the other sheets of the manager derive from it.
// GUI thread only.
#include <QDialog>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "manager/dialogs/PropertySheetNavigator.h"

class CPropertyPage;
class QStackedWidget;
class QTreeWidget;

class CPropertySheet : public QDialog {
  Q_OBJECT
public:
  // The sheet's least size: its pages are laid out in it, not it around them.
  static constexpr int kLeastWidth = 760;
  static constexpr int kLeastHeight = 540;
  using PageFactory = std::function<CPropertyPage*()>;

  CPropertySheet(const QString& caption, QWidget* parent);
  ~CPropertySheet() override;

  // Adds a page made by `factory` (the sheet owns what it returns) at the end;
  // its index. Before the sheet shows.
  int AddPage(const QString& caption, PageFactory factory);
  int PageCount() const { return static_cast<int>(m_pages.size()); }
  QString PageCaption(int index) const;
  // The page when it was made; null before it first showed.
  CPropertyPage* Page(int index) const;

  // Takes the navigator (null: the plain list); before the sheet shows.
  void SetNavigator(std::unique_ptr<CPropertySheetNavigator> navigator);
  QTreeWidget* NavigatorTree() const { return m_tree; }
  // With a Help button that opens help `context` (0: none).
  void SetHelpContext(int context);

  // Brings page `index` to the front, making it when needed; false (nothing
  // changes) when the page in front refused to be left or there is no such page.
  bool SetActivePage(int index);
  int ActiveIndex() const { return m_active; }

  // OK: false (the sheet stays) when the page in front refused or a page did
  // not apply; otherwise the sheet closes with Accepted.
  void accept() override;

protected:
  void showEvent(QShowEvent* event) override;
  // After every made page applied: the sheet's own values (nothing by default).
  virtual bool OnApplied() { return true; }

private:
  struct SPage {
    QString caption;
    PageFactory factory;
    CPropertyPage* page = nullptr;
    QWidget* frame = nullptr;  // the scroll area that holds the page in the stack
  };

  void BuildTree();
  void OnTreeSelection();
  void SelectTreeItem(int index);

  std::vector<SPage> m_pages;
  std::unique_ptr<CPropertySheetNavigator> m_navigator;
  QTreeWidget* m_tree = nullptr;
  QStackedWidget* m_stack = nullptr;
  QWidget* m_helpButton = nullptr;
  int m_helpContext = 0;
  int m_active = -1;
  bool m_treeBuilt = false;
};
