#pragma once
// One row of the dynamic file list editor: the field list, the operator
// list, one value control (a value list, a text, a number or a duration
// edit), the And/Or list and the "-" and "+" buttons. The dialog owns the
// rows; a row tells it about changes and its buttons by signals. GUI thread.
#include <QWidget>

#include "manager/dialogs/CriteriaRows.h"

class QComboBox;
class QLineEdit;
class QPushButton;

class CDynamicControls : public QWidget {
  Q_OBJECT
public:
  explicit CDynamicControls(QWidget* parent);

  int Index() const { return m_index; }
  void SetIndex(int index) { m_index = index; }

  int32_t Field() const;
  int32_t Operand() const;
  // Selects `field`, refilling the operators (first selected) and showing its value control.
  void SetField(int32_t field);
  // The row's values as the dialog stores them, and back.
  SCriteriaRow ToRow() const;
  void FromRow(const SCriteriaRow& row);

  QComboBox* FieldList() const { return m_field; }
  QComboBox* OperatorList() const { return m_operator; }
  QComboBox* ValueList() const { return m_values; }
  QLineEdit* TextEdit() const { return m_text; }
  QLineEdit* NumberEdit() const { return m_number; }
  QLineEdit* DurationEdit() const { return m_duration; }
  QComboBox* RelationList() const { return m_relation; }
  QPushButton* RemoveButton() const { return m_remove; }
  QPushButton* AddButton() const { return m_add; }

  // "00:00:00" and back, in microseconds.
  static QString DurationText(int64_t microseconds);
  static int64_t DurationValue(const QString& text);

Q_SIGNALS:
  void Changed();
  void AddBelow(int index);
  void Remove(int index);

private:
  void OnFieldChanged();
  void FillOperators(int32_t field);
  void FillValues(int32_t field);
  void ShowValueControl();

  int m_index = 0;
  QComboBox* m_field;
  QComboBox* m_operator;
  QComboBox* m_values;
  QLineEdit* m_text;
  QLineEdit* m_number;
  QLineEdit* m_duration;
  QComboBox* m_relation;
  QPushButton* m_remove;
  QPushButton* m_add;
};
