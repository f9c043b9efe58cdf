/*
 * Reads a number edit and, when the value does not fit, shows the allowed range and sends the user
 * back to the edit.
 */
#include "manager/dialogs/OptionsRange.h"

#include <QLineEdit>

#include "manager/shell/Msg.h"
#include "manager/shell/Prompt.h"

namespace {
constexpr int kRangeMessage = 48139;  // "Please enter an integer between %s and %s."
}

bool CheckWholeNumber(QWidget* page, QLineEdit* edit, int minimum, int maximum) {
  bool number = false;
  // Empty text, "12a" and a number too large for int all leave `number` false.
  const int value = edit->text().trimmed().toInt(&number);
  if (number && value >= minimum && value <= maximum) return true;
  const QString text = FormatMsg(kRangeMessage, {QString::number(minimum), QString::number(maximum)});
  ThePrompt().Ask(CPromptRequest::MessageBox(page, text, vxm::prompt::kIconWarning, vxm::prompt::kButtonOk));
  edit->setFocus();
  // With the text selected, typing replaces the wrong value.
  edit->selectAll();
  return false;
}
