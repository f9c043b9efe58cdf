#pragma once
// "Add Metadata": the user picks a metadata kind and an existing value of it
// or types a new one. Writes nothing; after OK the caller reads Result().
// Its placement is kept under "DlgDynamicCriteriaAdd". GUI thread.
#include "core/library/DBMetadata.h"
#include "manager/shell/MyXTResizeDialog.h"

class CDialogHeading;
class QComboBox;
class QLineEdit;
class QListWidget;

class CDlgDynamicCriteriaAdd : public CMyXTResizeDialog {
  Q_OBJECT
public:
  static constexpr int kHelpContext = 36;

  // `kind` is preselected ("<select type>" when the list has no such kind).
  CDlgDynamicCriteriaAdd(int kind, QWidget* parent);
  ~CDlgDynamicCriteriaAdd() override;

  // ID 0, the kind and the typed text; filled by OK.
  const CDBMetadata& Result() const { return m_result; }

  QComboBox* Kinds() const { return m_kinds; }
  QListWidget* Values() const { return m_values; }
  QLineEdit* TitleEdit() const { return m_title; }

  void accept() override;

private:
  void FillValues();
  void OnValueChoice();
  void OnTypedText(const QString& text);
  bool Refuse(int textId);

  CDialogHeading* m_heading;
  QComboBox* m_kinds;
  QListWidget* m_values;
  QLineEdit* m_title;
  CDBMetadata m_result;
};
