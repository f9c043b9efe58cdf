/*
 * Builds the list by pairing the set bits of the mask, in kPageBits order, with the sheet's pages.
 */
#include "manager/dialogs/OptionsTreeNavigator.h"

#include <QTreeWidget>

#include "manager/dialogs/PSOptions.h"

bool COptionsTreeNavigator::CreateTree(QTreeWidget& tree, const CPropertySheet& sheet) {
  int page = 0;
  for (const uint32_t bit : CPSOptions::kPageBits) {
    // `page` moves on only for bits in the mask: when the second bit is missing, the third one
    // gets page 1.
    if (!(m_mask & bit)) continue;
    if (page >= sheet.PageCount()) break;
    AddPageItem(tree, sheet, page++);
  }
  return true;
}
