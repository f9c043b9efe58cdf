#include "manager/dialogs/DialogButtons.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QShortcut>

#include "manager/shell/WindowHelpers.h"

QDialogButtonBox* CDialogButtons::Make(QDialog* dialog, int helpContext) {
  auto* buttons =
      new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  const auto help = [helpContext] { ShowHelp(helpContext); };
  QObject::connect(buttons, &QDialogButtonBox::helpRequested, dialog, help);
  auto* key = new QShortcut(QKeySequence::HelpContents, dialog);
  QObject::connect(key, &QShortcut::activated, dialog, help);
  return buttons;
}
