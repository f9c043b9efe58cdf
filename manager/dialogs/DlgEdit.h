#pragma once
// The "Edit" dialog: one line of text, prefilled by the caller, with OK and
// Cancel. It widens but keeps its height; its placement is kept under
// "DlgEdit". Text() is the caller's text until OK takes the edit's (possibly
// empty); Cancel leaves it. GUI thread.
#include "manager/shell/MyXTResizeDialog.h"

class QLineEdit;

class CDlgEdit : public CMyXTResizeDialog {
  Q_OBJECT
public:
  CDlgEdit(QWidget* parent, const QString& text);

  static constexpr int kDialogId = 812;

  const QString& Text() const { return m_text; }

  void accept() override;

private:
  QString m_text;
  QLineEdit* m_edit;
};
