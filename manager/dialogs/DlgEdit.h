#pragma once
// The "Edit" dialog: one line of text, prefilled by the caller, with OK and
// Cancel. It widens but keeps its height; its placement is kept under
// "DlgEdit". After OK the caller reads Text() (possibly empty). GUI thread.
#include "manager/shell/MyXTResizeDialog.h"

class QLineEdit;

class CDlgEdit : public CMyXTResizeDialog {
  Q_OBJECT
public:
  CDlgEdit(QWidget* parent, const QString& text);

  QString Text() const;

private:
  QLineEdit* m_edit;
};
