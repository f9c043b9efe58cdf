/*
 * Fills a tree with one item per page, each tagged with its page index, and finds an item again by
 * that tag.
 */
#include "manager/dialogs/PropertySheetNavigator.h"

#include <QTreeWidget>

#include "manager/dialogs/PropertySheet.h"

bool CPropertySheetNavigator::CreateTree(QTreeWidget& tree, const CPropertySheet& sheet) {
  for (int index = 0; index < sheet.PageCount(); ++index) AddPageItem(tree, sheet, index);
  return true;
}

QTreeWidgetItem* CPropertySheetNavigator::ItemOfPage(QTreeWidget& tree, int index) {
  // The iterator also walks nested items, so a page that a subclass places below another item is
  // found; the first match wins.
  for (QTreeWidgetItemIterator it(&tree); *it; ++it)
    if ((*it)->data(0, kPageRole).toInt() == index) return *it;
  return nullptr;
}

QTreeWidgetItem* CPropertySheetNavigator::AddPageItem(QTreeWidget& tree, const CPropertySheet& sheet, int index) {
  auto* item = new QTreeWidgetItem(&tree, QStringList{sheet.PageCaption(index)});
  item->setData(0, kPageRole, index);
  return item;
}
