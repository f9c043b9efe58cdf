#pragma once
// The OK, Cancel and Help buttons of the editing dialogs: OK and Cancel end
// the dialog through its (virtual) accept and reject; Help and the F1 key
// open the help page of the dialog's context. GUI thread.
class QDialog;
class QDialogButtonBox;

class CDialogButtons {
public:
  // The buttons, owned by `dialog`, for the caller's layout.
  static QDialogButtonBox* Make(QDialog* dialog, int helpContext);
};
