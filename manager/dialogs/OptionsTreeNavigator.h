#pragma once
// The navigator of the options sheet: one flat list of the pages the mask
// names, in page order, each labelled with its caption.
#include <cstdint>

#include "manager/dialogs/PropertySheetNavigator.h"

class COptionsTreeNavigator : public CPropertySheetNavigator {
  Q_OBJECT
public:
  explicit COptionsTreeNavigator(uint32_t pageMask) : m_mask(pageMask) {}

  bool CreateTree(QTreeWidget& tree, const CPropertySheet& sheet) override;

private:
  const uint32_t m_mask;
};
