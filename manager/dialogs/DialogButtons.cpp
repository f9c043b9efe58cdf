/*
 * Gives editing dialogs a shared button row, separator line and help key. Make ties the buttons
 * and the help shortcut to the dialog, while HelpKey serves code that receives key events itself.
 */
#include "manager/dialogs/DialogButtons.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QKeyEvent>
#include <QShortcut>

#include "manager/shell/WindowHelpers.h"

QDialogButtonBox* CDialogButtons::Make(QDialog* dialog, int helpContext) {
  auto* buttons =
      new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  // Holds the context by value because it runs long after Make has returned; the button and the
  // shortcut share it.
  const auto help = [helpContext] { ShowHelp(helpContext); };
  QObject::connect(buttons, &QDialogButtonBox::helpRequested, dialog, help);
  auto* key = new QShortcut(QKeySequence::HelpContents, dialog);
  QObject::connect(key, &QShortcut::activated, dialog, help);
  return buttons;
}

QFrame* CDialogButtons::Separator(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

bool CDialogButtons::HelpKey(QKeyEvent* event, int helpContext) {
  if (event->key() != Qt::Key_F1) return false;
  ShowHelp(helpContext);
  event->accept();
  return true;
}
