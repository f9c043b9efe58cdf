/*
 * Lays out a line edit over the OK and Cancel buttons and copies the edited text into m_text when
 * the dialog is accepted.
 */
#include "manager/dialogs/DlgEdit.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QLineEdit>
#include <QVBoxLayout>

#include "manager/dialogs/DialogButtons.h"
#include "manager/dialogs/DialogCaptions.h"
#include "manager/shell/Msg.h"

CDlgEdit::CDlgEdit(QWidget* parent, const QString& text)
    : CMyXTResizeDialog(parent), m_text(text), m_edit(new QLineEdit(text, this)) {
  setObjectName(QStringLiteral("DlgEdit"));
  setWindowTitle(CMsg(vxm::dialog::Caption(kDialogId)));
  m_edit->setObjectName(QStringLiteral("text"));
  m_edit->setMinimumWidth(260);
  auto* separator = CDialogButtons::Separator(this);
  separator->setObjectName(QStringLiteral("separator"));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  // accept is virtual, so this connection reaches the override below, which takes the text.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_edit);
  layout->addWidget(separator);
  layout->addWidget(buttons);
  // Wider, never taller: the layout's maximum height is its natural one.
  layout->setSizeConstraint(QLayout::SetMinAndMaxSize);
  AutoLoadPlacement(QStringLiteral("DlgEdit"));
}

// The text is taken before the base class closes the dialog, so Text() is already current for code
// that reacts to the accepted signal.
void CDlgEdit::accept() {
  m_text = m_edit->text();
  CMyXTResizeDialog::accept();
}
