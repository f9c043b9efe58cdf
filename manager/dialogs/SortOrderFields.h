#pragma once
// The "order by" row of the folder dialogs: a check box, the list of fields
// and the direction list, the two lists usable while the box is ticked.
// GUI thread.
#include <cstdint>

class CDBItemFolder;
class QBoxLayout;
class QCheckBox;
class QComboBox;
class QWidget;

class CSortOrderFields {
public:
  // Makes the three controls, children of `owner`.
  void Make(QWidget* owner);
  // Adds the three controls to `row`, box first.
  void AddTo(QBoxLayout* row) const;
  // Ticks the box and selects the field and direction of a folder sorted
  // by an attribute (neither 0 nor `unsorted`); ascending otherwise.
  void Show(const CDBItemFolder& folder, int32_t unsorted = 0) const;
  // Enables the two lists when the box is ticked.
  void UpdateEnabled() const;
  // The folder's sort attribute (`unsorted` when the box is clear) and,
  // while ticked, its direction.
  void Apply(CDBItemFolder& folder, int32_t unsorted = 0) const;

  QCheckBox* Box() const { return m_box; }
  QComboBox* Order() const { return m_order; }
  QComboBox* Direction() const { return m_direction; }

private:
  QCheckBox* m_box = nullptr;
  QComboBox* m_order = nullptr;
  QComboBox* m_direction = nullptr;
};
