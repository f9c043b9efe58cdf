#pragma once
// The OK, Cancel and Help buttons of the editing dialogs: OK and Cancel end
// the dialog through its (virtual) accept and reject; Help and the F1 key
// open the help page of the dialog's context. GUI thread.
class QDialog;
class QDialogButtonBox;
class QFrame;
class QKeyEvent;
class QWidget;

class CDialogButtons {
public:
  // The buttons, owned by `dialog`, for the caller's layout.
  static QDialogButtonBox* Make(QDialog* dialog, int helpContext);
  // The sunken line that sets the buttons off from the fields above them.
  static QFrame* Separator(QWidget* parent);
  // For a dialog's own key handling: F1 opens the help page of
  // `helpContext` and takes the key; false (key untouched) for other keys.
  static bool HelpKey(QKeyEvent* event, int helpContext);
};
