/*
 * Moves a folder's sort attribute and direction into a check box and two lists, and back again.
 * Make must run first, since the other methods use the controls it creates. Show and Apply take
 * the same `unsorted` value, which stands for "no sorting" in the folder.
 */
#include "manager/dialogs/SortOrderFields.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>

#include "core/library/DBItemFolder.h"
#include "manager/shell/GUIFuncs.h"
#include "manager/shell/Msg.h"

namespace {
constexpr int kOrderByText = 46501;
constexpr int kAscendingText = 346;
constexpr int kDescendingText = 347;
}  // namespace

void CSortOrderFields::Make(QWidget* owner) {
  m_box = new QCheckBox(CMsg(kOrderByText), owner);
  m_order = new QComboBox(owner);
  CGUIFuncs::FillComboCriteriaFields(m_order, true);
  m_direction = new QComboBox(owner);
  // Show and Apply rely on this order: index 0 is ascending, index 1 descending.
  m_direction->addItem(CMsg(kAscendingText));
  m_direction->addItem(CMsg(kDescendingText));
}

void CSortOrderFields::AddTo(QBoxLayout* row) const {
  row->addWidget(m_box);
  row->addWidget(m_order);
  row->addWidget(m_direction);
}

void CSortOrderFields::Show(const CDBItemFolder& folder, int32_t unsorted) const {
  const bool sorted = folder.SortAttribute != 0 && folder.SortAttribute != unsorted;
  if (sorted) {
    m_box->setChecked(true);
    const int index = m_order->findData(folder.SortAttribute);
    // An attribute missing from the list keeps the current selection, as index -1 would clear it.
    if (index >= 0) m_order->setCurrentIndex(index);
  }
  // With attribute 5, `unsorted` 0 and SortAscending false this selects index 1; an unsorted
  // folder gets index 0.
  m_direction->setCurrentIndex(sorted && !folder.SortAscending ? 1 : 0);
}

void CSortOrderFields::UpdateEnabled() const {
  m_order->setEnabled(m_box->isChecked());
  m_direction->setEnabled(m_box->isChecked());
}

void CSortOrderFields::Apply(CDBItemFolder& folder, int32_t unsorted) const {
  if (m_box->isChecked()) {
    folder.SortAttribute = m_order->currentData().toInt();
    folder.SortAscending = m_direction->currentIndex() == 0;
  } else {
    // SortAscending is left as it was, so the folder keeps its former direction.
    folder.SortAttribute = unsorted;
  }
}
