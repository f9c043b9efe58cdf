#include "manager/dialogs/DlgEdit.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFrame>
#include <QLineEdit>
#include <QVBoxLayout>

CDlgEdit::CDlgEdit(QWidget* parent, const QString& text)
    : CMyXTResizeDialog(parent), m_edit(new QLineEdit(text, this)) {
  setObjectName(QStringLiteral("DlgEdit"));
  setWindowTitle(QCoreApplication::translate("DlgEdit", "Edit"));
  m_edit->setObjectName(QStringLiteral("text"));
  m_edit->setMinimumWidth(260);
  auto* separator = new QFrame(this);
  separator->setFrameShape(QFrame::HLine);
  separator->setFrameShadow(QFrame::Sunken);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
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

QString CDlgEdit::Text() const { return m_edit->text(); }
