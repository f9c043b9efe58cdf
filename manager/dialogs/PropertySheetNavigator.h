#pragma once
// The list of a property sheet's pages beside the pages: a tree whose items
// stand for pages (their data is the page index). The base lists every page
// at the top level, in page order, labelled with its caption; a subclass may
// build another tree (CreateTree). The sheet owns its navigator. GUI thread only.
#include <QObject>

class CPropertySheet;
class QTreeWidget;
class QTreeWidgetItem;

class CPropertySheetNavigator : public QObject {
  Q_OBJECT
public:
  // The item data role that holds the page index.
  static constexpr int kPageRole = Qt::UserRole + 1;

  CPropertySheetNavigator() = default;
  ~CPropertySheetNavigator() override = default;

  // Fills the tree from the sheet's pages; false when it could not.
  virtual bool CreateTree(QTreeWidget& tree, const CPropertySheet& sheet);

  // The tree item of page `index`; null when the tree has none.
  static QTreeWidgetItem* ItemOfPage(QTreeWidget& tree, int index);
  // A top-level item for page `index` of `sheet`, at the end of the tree.
  static QTreeWidgetItem* AddPageItem(QTreeWidget& tree, const CPropertySheet& sheet, int index);
};
